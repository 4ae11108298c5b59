// RuleSet::recheckScope: after a write, only the listens at and below the
// returned location are checked against the read rules again, so it must
// cover every listen whose read rule can read what changed.
#include <gtest/gtest.h>

#include "cloud/server/rules/RuleSet.h"

namespace {

using cloud::Path;

struct ScopeCase {
    const char* rules;
    const char* changed;
    const char* scope;
};

class RecheckScopeTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(RecheckScopeTest, CoversTheListensTheChangeCanDecide) {
    const ScopeCase& c = GetParam();
    std::string error;
    const auto rules = cloud::rules::RuleSet::parse(c.rules, "rules.json", error);
    ASSERT_TRUE(rules) << error;
    const auto changed = Path::parse(c.changed, {}, &error);
    ASSERT_TRUE(changed) << error;
    EXPECT_EQ(rules->recheckScope(*changed).toString(), Path::parse(c.scope, {}, &error)->toString());
}

constexpr const char* kRooms =
    R"js({"rules": {"games": {"$gid": {".read": "auth != null && data.child('players').hasChild(auth.uid)"}},
                 "Users": {"$uid": {".read": "auth != null && auth.uid == $uid"}}}})js";

INSTANTIATE_TEST_SUITE_P(
    Rules, RecheckScopeTest,
    ::testing::Values(
        // A room's read rule reads the room: a change in it rechecks the room's listens only.
        ScopeCase{kRooms, "/games/g1/players/u1/Answers/1003", "/games/g1"},
        ScopeCase{kRooms, "/games/g1", "/games/g1"},
        // Above the rules' locations: everything below the change.
        ScopeCase{kRooms, "/games", "/games"},
        ScopeCase{kRooms, "/", "/"},
        ScopeCase{kRooms, "/Users/u1/gameId", "/Users/u1"},
        // No read rule on the way: only listens below the change can be decided by it.
        ScopeCase{kRooms, "/other/x", "/other/x"},
        // Rules that look elsewhere make every listen depend on every change.
        ScopeCase{R"js({"rules": {"a": {".read": "root.child('open').val() == true"}}})js", "/open", "/"},
        ScopeCase{R"js({"rules": {"a": {"$b": {".read": "data.parent().child('x').exists()"}}}})js", "/a/c/d", "/"}));

}  // namespace
