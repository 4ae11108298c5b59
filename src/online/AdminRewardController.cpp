// AdminRewardController: see AdminRewardController.h.
#include "online/AdminRewardController.h"

#include <iterator>
#include <string>

#include "engine/Log.h"
#include "online/FireBaseCore.h"
#include "persistence/Bonuses.h"

namespace online {

namespace {

// Keeps administrator rewards between the cloud read that delivers them and the moment they are
// credited. SetReward replaces the pending list and Apply takes it whole. The list is touched only
// under _mutex, while `complete` and `credit` run outside the lock and may therefore call back
// into this class.
const char* KindName(persistence::bonuses kind) {
    // Indexed by the enum's value, so the order must match persistence::bonuses. A value outside
    // the table, negative ones included, gives "?".
    static constexpr const char* kNames[] = {"ExtraTry", "FiftyFifty", "Immunity", "Coins", "Stars", "None",
                                             "Key", "King", "Emoji", "Energy", "Frame", "Trophies"};
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : "?";
}

}  // namespace

void AdminRewardController::SetReward(const cloud::client::DataSnapshot& dataSnapshot,
                                      const std::function<void()>& complete) {
    // The reading rules (integer key naming a kind, integer value, stop at
    // the first malformed child) are the core's.
    const std::vector<persistence::AdminRewars> read = FireBaseCore::ReadAdminRewards(dataSnapshot);
    {
        std::lock_guard lock(_mutex);
        _rewardParams.clear();
    }
    for (const persistence::AdminRewars& reward : read) {
        engine::Log::Info(std::string("add reward ") + KindName(reward.bonus) + " = " + std::to_string(reward.quantity));
        {
            // Locked for each reward, and released before `complete` runs, since std::mutex cannot
            // be locked twice by one thread.
            std::lock_guard lock(_mutex);
            _rewardParams.push_back(reward);
        }
        if (complete) complete();
    }
}

void AdminRewardController::Apply(const Credit& credit) {
    std::vector<persistence::AdminRewars> pending;
    {
        std::lock_guard lock(_mutex);
        // The swap takes and empties the list in one locked step, so no gift is handed out twice.
        pending.swap(_rewardParams);
    }
    if (pending.empty() || !credit) return;
    credit(pending);
}

std::vector<persistence::AdminRewars> AdminRewardController::Pending() {
    std::lock_guard lock(_mutex);
    return _rewardParams;
}

void AdminRewardController::ClearForTests() {
    std::lock_guard lock(_mutex);
    _rewardParams.clear();
}

}  // namespace online
