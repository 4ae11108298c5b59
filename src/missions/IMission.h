// IMission: what the missions controller, the rows and the window ask of a
// mission, whatever its kind. Implemented once for all kinds by MissionBase;
// the kinds add their sub-kind and counting rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "persistence/RewardParams.h"
#include "persistence/SaveMission.h"

namespace missions {

struct UpdateMissionData;

class IMission {
public:
    virtual ~IMission() = default;

    // Progress has reached the goal (Targets[0]).
    [[nodiscard]] virtual bool IsComplete() const = 0;
    // Collect: trophies, rest period, collected count (only when complete
    // and not collected yet).
    virtual void Complete() = 0;
    // Counts a message of this kind while not complete.
    virtual void UpdateValue(const UpdateMissionData& message) = 0;
    [[nodiscard]] virtual persistence::MissionType GetMissionType() const = 0;
    [[nodiscard]] virtual std::int32_t GetCurrent() const = 0;
    [[nodiscard]] virtual const persistence::RewardParams& GetTroffey() const = 0;
    [[nodiscard]] virtual const std::vector<std::int32_t>& GetTaskCount() const = 0;
    [[nodiscard]] virtual const std::string& GetLocalizeID() const = 0;
    [[nodiscard]] virtual bool isGive() const = 0;
    // End of the rest: the controller replaces this mission in its slot.
    // The object stays alive until the controller's next replacement.
    virtual void Delete() = 0;
    virtual void Load(const persistence::SaveMission& record, std::int32_t index) = 0;
    [[nodiscard]] virtual persistence::SaveMission GetSave() const = 0;
    [[nodiscard]] virtual const std::vector<persistence::RewardParams>& GetReward() const = 0;
    [[nodiscard]] virtual bool IsView() const = 0;
    virtual void SetView() = 0;
    [[nodiscard]] virtual std::int32_t GetIndex() const = 0;
    // Progress = goal (developer tools).
    virtual void ForceComplete() = 0;
};

}  // namespace missions
