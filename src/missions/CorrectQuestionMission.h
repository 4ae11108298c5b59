// CorrectQuestionMission: missions that count the player's correct answers.
// Counts messages of kind CorrectAnswer (UpdateCorrect) by its sub-kind (CorrectType); the rest of its
// behaviour is MissionBase's. Created by MissionsController. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "missions/MissionBase.h"
#include "missions/MissionKinds.h"
#include "missions/UpdateMissionData.h"

namespace missions {

class CorrectQuestionMission final : public MissionBase {
public:
    [[nodiscard]] persistence::MissionType GetMissionType() const override { return persistence::MissionType::CorrectAnswer; }
    [[nodiscard]] std::string SubKindName() const override { return Name(_CorrectType); }
    [[nodiscard]] std::int32_t SubKind() const override { return static_cast<std::int32_t>(_CorrectType); }
    [[nodiscard]] CorrectType GetSubKind() const { return _CorrectType; }

    // The new progress after `message` for a mission of sub-kind `type` at
    // progress `current` with `targets` ([goal, second value]).
    [[nodiscard]] static std::int32_t Rule(CorrectType type, const UpdateCorrect& message, std::int32_t current,
                                            const std::vector<std::int32_t>& targets);

protected:
    void Count(const UpdateMissionData& message) override {
        if (const auto* m = dynamic_cast<const UpdateCorrect*>(&message)) Current = Rule(_CorrectType, *m, Current, Target);
    }
    void ReadSubKind(const persistence::SaveMission& record) override { _CorrectType = static_cast<CorrectType>(record._CorrectType); }
    void WriteSubKind(persistence::SaveMission& record) const override {
        record._CorrectType = static_cast<std::int32_t>(_CorrectType);
    }

private:
    CorrectType _CorrectType{};
};

}  // namespace missions
