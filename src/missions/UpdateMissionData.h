// UpdateMissionData: one countable event of a match as the missions receive
// it (the match record when there is one, the amount reported), and the four
// kind-specific messages with their sub-kind. The match reports build them
// (MatchReports); MissionsController::UpdateValue hands them to every
// mission, which counts only those of its own kind.
#pragma once

#include <cstdint>
#include <optional>

#include "missions/MissionKinds.h"
#include "persistence/QuizCompleteData.h"
#include "persistence/SaveMission.h"

namespace missions {

struct UpdateMissionData {
    UpdateMissionData(std::optional<persistence::QuizCompleteData> data, std::int32_t count)
        : _quizCompleteData(std::move(data)), Count(count) {}
    virtual ~UpdateMissionData() = default;
    [[nodiscard]] virtual persistence::MissionType GetMissionType() const = 0;

    std::optional<persistence::QuizCompleteData> _quizCompleteData;
    std::int32_t Count = 0;
    bool isView = false;  // not read
};

struct UpdateCollect final : UpdateMissionData {
    UpdateCollect(CollectType type, std::optional<persistence::QuizCompleteData> data, std::int32_t count)
        : UpdateMissionData(std::move(data), count), _collectType(type) {}
    [[nodiscard]] persistence::MissionType GetMissionType() const override { return persistence::MissionType::Collect; }
    CollectType _collectType;
};

struct UpdateCorrect final : UpdateMissionData {
    UpdateCorrect(CorrectType type, std::optional<persistence::QuizCompleteData> data, std::int32_t count)
        : UpdateMissionData(std::move(data), count), _CorrectType(type) {}
    [[nodiscard]] persistence::MissionType GetMissionType() const override {
        return persistence::MissionType::CorrectAnswer;
    }
    CorrectType _CorrectType;
};

struct UpdateQuiz final : UpdateMissionData {
    UpdateQuiz(QuizStatus type, std::optional<persistence::QuizCompleteData> data, std::int32_t count)
        : UpdateMissionData(std::move(data), count), _quizStatus(type) {}
    [[nodiscard]] persistence::MissionType GetMissionType() const override {
        return persistence::MissionType::QuizStatus;
    }
    QuizStatus _quizStatus;
};

struct UpdateUseBonuses final : UpdateMissionData {
    UpdateUseBonuses(MissionsBonus type, std::optional<persistence::QuizCompleteData> data, std::int32_t count)
        : UpdateMissionData(std::move(data), count), _MissionsBonus(type) {}
    [[nodiscard]] persistence::MissionType GetMissionType() const override {
        return persistence::MissionType::UseBonusses;
    }
    MissionsBonus _MissionsBonus;
};

}  // namespace missions
