// QuizMissions: missions that count finished and won matches.
// Counts messages of kind QuizStatus (UpdateQuiz) by its sub-kind (QuizStatus); the rest of its
// behaviour is MissionBase's. Created by MissionsController. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "missions/MissionBase.h"
#include "missions/MissionKinds.h"
#include "missions/UpdateMissionData.h"

namespace missions {

class QuizMissions final : public MissionBase {
public:
    [[nodiscard]] persistence::MissionType GetMissionType() const override { return persistence::MissionType::QuizStatus; }
    [[nodiscard]] std::string SubKindName() const override { return Name(_quizStatus); }
    [[nodiscard]] std::int32_t SubKind() const override { return static_cast<std::int32_t>(_quizStatus); }
    [[nodiscard]] QuizStatus GetSubKind() const { return _quizStatus; }

    // The new progress after `message` for a mission of sub-kind `type` at
    // progress `current` with `targets` ([goal, second value]).
    [[nodiscard]] static std::int32_t Rule(QuizStatus type, const UpdateQuiz& message, std::int32_t current,
                                            const std::vector<std::int32_t>& targets);

protected:
    void Count(const UpdateMissionData& message) override {
        if (const auto* m = dynamic_cast<const UpdateQuiz*>(&message)) Current = Rule(_quizStatus, *m, Current, Target);
    }
    void ReadSubKind(const persistence::SaveMission& record) override { _quizStatus = static_cast<QuizStatus>(record._quizStatus); }
    void WriteSubKind(persistence::SaveMission& record) const override {
        record._quizStatus = static_cast<std::int32_t>(_quizStatus);
    }

private:
    QuizStatus _quizStatus{};
};

}  // namespace missions
