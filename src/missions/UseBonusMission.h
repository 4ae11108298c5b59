// UseBonusMission: missions that count the use of bonuses.
// Counts messages of kind UseBonusses (UpdateUseBonuses) by its sub-kind (MissionsBonus); the rest of its
// behaviour is MissionBase's. Created by MissionsController. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "missions/MissionBase.h"
#include "missions/MissionKinds.h"
#include "missions/UpdateMissionData.h"

namespace missions {

class UseBonusMission final : public MissionBase {
public:
    [[nodiscard]] persistence::MissionType GetMissionType() const override { return persistence::MissionType::UseBonusses; }
    [[nodiscard]] std::string SubKindName() const override { return Name(_missionsBonus); }
    [[nodiscard]] std::int32_t SubKind() const override { return static_cast<std::int32_t>(_missionsBonus); }
    [[nodiscard]] MissionsBonus GetSubKind() const { return _missionsBonus; }

    // The new progress after `message` for a mission of sub-kind `type` at
    // progress `current` with `targets` ([goal, second value]).
    [[nodiscard]] static std::int32_t Rule(MissionsBonus type, const UpdateUseBonuses& message, std::int32_t current,
                                            const std::vector<std::int32_t>& targets);

protected:
    void Count(const UpdateMissionData& message) override {
        if (const auto* m = dynamic_cast<const UpdateUseBonuses*>(&message)) Current = Rule(_missionsBonus, *m, Current, Target);
    }
    void ReadSubKind(const persistence::SaveMission& record) override { _missionsBonus = static_cast<MissionsBonus>(record._MissionsBonus); }
    void WriteSubKind(persistence::SaveMission& record) const override {
        record._MissionsBonus = static_cast<std::int32_t>(_missionsBonus);
    }

private:
    MissionsBonus _missionsBonus{};
};

}  // namespace missions
