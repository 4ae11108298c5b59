// CollectMissions: missions that collect the coins or stars won in matches.
// Counts messages of kind Collect (UpdateCollect) by its sub-kind (CollectType); the rest of its
// behaviour is MissionBase's. Created by MissionsController. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "missions/MissionBase.h"
#include "missions/MissionKinds.h"
#include "missions/UpdateMissionData.h"

namespace missions {

class CollectMissions final : public MissionBase {
public:
    [[nodiscard]] persistence::MissionType GetMissionType() const override { return persistence::MissionType::Collect; }
    [[nodiscard]] std::string SubKindName() const override { return Name(_collectType); }
    [[nodiscard]] std::int32_t SubKind() const override { return static_cast<std::int32_t>(_collectType); }
    [[nodiscard]] CollectType GetSubKind() const { return _collectType; }

    // The new progress after `message` for a mission of sub-kind `type` at
    // progress `current` with `targets` ([goal, second value]).
    [[nodiscard]] static std::int32_t Rule(CollectType type, const UpdateCollect& message, std::int32_t current,
                                            const std::vector<std::int32_t>& targets);

protected:
    void Count(const UpdateMissionData& message) override {
        if (const auto* m = dynamic_cast<const UpdateCollect*>(&message)) Current = Rule(_collectType, *m, Current, Target);
    }
    void ReadSubKind(const persistence::SaveMission& record) override { _collectType = static_cast<CollectType>(record._collectType); }
    void WriteSubKind(persistence::SaveMission& record) const override {
        record._collectType = static_cast<std::int32_t>(_collectType);
    }

private:
    CollectType _collectType{};
};

}  // namespace missions
