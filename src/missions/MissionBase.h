// MissionBase: the behaviour every mission kind shares: the saved fields,
// loading and saving, completion, collection (trophies, the 8-hour rest,
// the collected count, analytics), the end of the rest, and the rest's
// countdown on the server clock (TimeCounter, driven by TimerManager while
// the mission rests; its listener is the mission's row).
//
// The kinds (CollectMissions, CorrectQuestionMission, QuizMissions,
// UseBonusMission) add their sub-kind and the rule by which a message of
// their kind changes the progress. Owned by MissionsController. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/TimeCounter.h"
#include "missions/IMission.h"

namespace missions {

class MissionBase : public core::TimeCounter, public IMission {
public:
    // The rest after collecting: 8 hours.
    static constexpr std::int32_t MissionRestoreTimer = 8 * 3600;

    // Countdown: remaining -= frame time; the listener gets it rounded to
    // the nearest second (halves to even). Nothing happens at 0 here.
    void UpdateTime() override;
    // Remaining = RestoreTime - server now.
    void Reload() override;

    [[nodiscard]] bool IsComplete() const override;
    void Complete() override;
    void UpdateValue(const UpdateMissionData& message) override;
    [[nodiscard]] std::int32_t GetCurrent() const override { return Current; }
    [[nodiscard]] const persistence::RewardParams& GetTroffey() const override { return Trophies; }
    [[nodiscard]] const std::vector<std::int32_t>& GetTaskCount() const override { return Target; }
    [[nodiscard]] const std::string& GetLocalizeID() const override { return Localize; }
    [[nodiscard]] bool isGive() const override { return _isGive; }
    void Delete() override;
    void Load(const persistence::SaveMission& record, std::int32_t index) override;
    [[nodiscard]] persistence::SaveMission GetSave() const override;
    [[nodiscard]] const std::vector<persistence::RewardParams>& GetReward() const override { return _reward; }
    [[nodiscard]] bool IsView() const override { return isView; }
    void SetView() override;
    [[nodiscard]] std::int32_t GetIndex() const override { return index; }
    void ForceComplete() override;

    // End of the rest period (seconds since 1970 UTC); 0 while not collected.
    [[nodiscard]] std::int32_t GetRestoreTime() const { return RestoreTimer; }
    // The sub-kind's value name ("Stars", "Ticket", ...).
    [[nodiscard]] virtual std::string SubKindName() const = 0;
    // The sub-kind's number as saved.
    [[nodiscard]] virtual std::int32_t SubKind() const = 0;

protected:
    // The goal, 0 without targets.
    [[nodiscard]] std::int32_t Goal() const { return Target.empty() ? 0 : Target[0]; }
    // The kind's rule for a message of its own kind.
    virtual void Count(const UpdateMissionData& message) = 0;
    virtual void ReadSubKind(const persistence::SaveMission& record) = 0;
    virtual void WriteSubKind(persistence::SaveMission& record) const = 0;

    std::vector<std::int32_t> Target;
    std::int32_t Current = 0;
    bool _isGive = false;
    std::string Localize;
    std::vector<persistence::RewardParams> _reward;
    std::int32_t RestoreTimer = 0;
    std::int32_t index = 0;
    persistence::RewardParams Trophies;
    bool isView = false;
};

}  // namespace missions
