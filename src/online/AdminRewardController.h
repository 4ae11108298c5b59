// AdminRewardController: the administrator rewards read from the cloud and
// not yet credited.
//
// Static. FireBaseCore::GetAdminReward fills the pending list once per
// start-up (SetReward, from the read's completion) and removes the node;
// the HUD credits the list at the start of every refresh (Apply, main
// thread). The list is shared between the two and guarded by a lock: a
// filling, a crediting and an emptying never interleave.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "cloud/client/DataSnapshot.h"
#include "persistence/AdminRewars.h"

namespace online {

class AdminRewardController {
public:
    using Credit = std::function<void(const std::vector<persistence::AdminRewars>&)>;

    // Empties the pending list and fills it from the node's children in key
    // order, logging "add reward {0} = {1}" for each and calling `complete`
    // after each; the first child whose key or value is not an integer ends
    // the reading (logged), the gifts before it stay pending.
    static void SetReward(const cloud::client::DataSnapshot& dataSnapshot, const std::function<void()>& complete);
    // Credits every pending gift through `credit` and empties the list;
    // nothing when none is pending.
    static void Apply(const Credit& credit);
    [[nodiscard]] static std::vector<persistence::AdminRewars> Pending();
    static void ClearForTests();

private:
    static inline std::mutex _mutex;
    static inline std::vector<persistence::AdminRewars> _rewardParams;
};

}  // namespace online
