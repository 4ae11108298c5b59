// RuleSet::recheckScope: after a write, only the listens at and below the
// returned location are checked against the read rules again, so it must
// cover every listen whose read rule can read what changed. The re-check
// evaluates each rule once for a connection's listens (RuleSet::ReadMemo):
// its answers must be those of separate reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// One memo over several paths, in an order where a granted and a refused
// location share rules with paths read before them.
TEST(ReadMemoTest, SharedAnswersEqualSeparateReads) {
    std::string error;
    const auto rules = cloud::rules::RuleSet::parse(
        R"js({"rules": {"games": {"$gid": {".read": "auth != null && data.child('players').hasChild(auth.uid)",
                                           "open": {".read": "true"}}},
                       "Users": {"$uid": {".read": "auth != null && auth.uid == $uid"}}}})js",
        "rules.json", error);
    ASSERT_TRUE(rules) << error;
    const auto tree = cloud::Node::fromJson(
        nlohmann::json::parse(R"({"games": {"g1": {"players": {"u1": {"status": "in"}, "u2": true}},
                                             "g2": {"players": {"u3": true}, "open": {"x": 1}}}})"),
        {}, 0, &error);
    ASSERT_TRUE(tree) << error;
    const nlohmann::json auth = {{"uid", "u1"}};
    const char* paths[] = {"/games/g1/players/u2/Answers", "/games/g2/players/u3/Answers", "/games/g1/players/u1",
                           "/games/g2/open/x",            "/games/g2",                    "/Users/u1/gameId",
                           "/Users/u2/gameId",            "/games/g1",                    "/games"};
    cloud::rules::RuleSet::ReadMemo memo;
    for (const char* text : paths) {
        const auto path = Path::parse(text, {}, &error);
        ASSERT_TRUE(path) << error;
        EXPECT_EQ(rules->canRead(auth, *tree, *path, 0, memo), rules->canRead(auth, *tree, *path, 0)) << text;
    }
    const auto granted = Path::parse("/games/g1/players", {}, &error);
    const auto refused = Path::parse("/games/g2/players", {}, &error);
    EXPECT_TRUE(rules->canRead(auth, *tree, *granted, 0, memo));
    EXPECT_FALSE(rules->canRead(auth, *tree, *refused, 0, memo));
}

}  // namespace
