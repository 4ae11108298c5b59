// What a listen is pushed for a change at, below or above it.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cloud/server/ListenIndex.h"

namespace {

using cloud::Change;
using cloud::ListenIndex;
using cloud::Node;
using cloud::Path;
using nlohmann::json;

// Checks which listens a change reaches and what message each one gets. The helpers build paths,
// values and changes from literal text; planPush then works out the push for one listen,
// buildMessage turns it into wire JSON, and dispatch does this for the listens held in an index.
// The later tests count deliveries by connection number, including when a delivery alters the
// index during the walk.
Path path(const char* text) { return *Path::parse(text, cloud::TreeLimits{}); }
Node node(const char* text) { return *Node::fromJson(json::parse(text), cloud::TreeLimits{}, 0, nullptr); }

// Entry paths are absolute, not relative to base. More than one entry makes the change a merge; a
// single entry is a plain set.
Change change(const char* base, std::vector<std::pair<const char*, const char*>> entries) {
    Change c;
    c.base = path(base);
    c.merge = entries.size() > 1;
    for (const auto& [p, v] : entries) c.entries.emplace_back(path(p), node(v));
    return c;
}

TEST(ListenIndex, PlansOnlyWhatChanged) {
    struct Case { const char* listen; Change change; const char* message; };
    // A listen above the change gets the changed path and its data. One below gets just its own
    // part, or null if the new value has nothing there. A merge is sent as "m" with keys relative
    // to the listen, so the root sees g/a and g/b, but a listen that only one entry touches gets a
    // plain "d".
    const Case cases[] = {
        {"/g", change("/g/s", {{"/g/s", R"({"r":5})"}}), R"({"d":{"a":"d","b":{"d":{"r":5},"p":"g/s"}},"t":"d"})"},
        {"/g/s/r", change("/g", {{"/g", R"({"s":{"r":5},"x":1})"}}), R"({"d":{"a":"d","b":{"d":5,"p":"g/s/r"}},"t":"d"})"},
        {"/g/s/q", change("/g", {{"/g", R"({"s":{"r":5}})"}}), R"({"d":{"a":"d","b":{"d":null,"p":"g/s/q"}},"t":"d"})"},
        {"/g", change("/g", {{"/g/a", "1"}, {"/g/b/c", "null"}}),
         R"({"d":{"a":"m","b":{"d":{"a":1,"b/c":null},"p":"g"}},"t":"d"})"},
        {"/", change("/g", {{"/g/a", "1"}, {"/g/b", "2"}}), R"({"d":{"a":"m","b":{"d":{"g/a":1,"g/b":2},"p":""}},"t":"d"})"},
        {"/g/b", change("/g", {{"/g/a", "1"}, {"/g/b/c", "2"}}), R"({"d":{"a":"d","b":{"d":2,"p":"g/b/c"}},"t":"d"})"},
    };
    for (const auto& c : cases) {
        const auto plan = ListenIndex::planPush(path(c.listen), c.change);
        ASSERT_TRUE(plan) << c.listen;
        // Compared as parsed JSON, so key order and spacing in the message do not matter.
        EXPECT_EQ(json::parse(ListenIndex::buildMessage(*plan, std::nullopt)), json::parse(c.message)) << c.listen;
    }
    EXPECT_FALSE(ListenIndex::planPush(path("/h"), change("/g", {{"/g", "1"}})));
    // The merge writes only a and b, so their sibling c has nothing to be told although it lies
    // below the base.
    EXPECT_FALSE(ListenIndex::planPush(path("/g/c"), change("/g", {{"/g/a", "1"}, {"/g/b", "2"}})));
}

TEST(ListenIndex, DispatchReachesListensAtAboveAndBelowOnly) {
    ListenIndex index;
    const char* listens[] = {"/", "/g", "/g/s", "/g/s/r", "/g/t", "/h", "/g10"};
    // The connection number is the index in the array, so 0 to 3 are the root, /g, /g/s and
    // /g/s/r. /g10 shares leading text with /g but is a different key.
    for (std::uint64_t i = 0; i < std::size(listens); ++i) index.add(path(listens[i]), {i, "", std::nullopt});
    // A second listen at an occupied location, told apart by its query text and carrying the tag
    // 7, which must show up in its own message.
    index.add(path("/g/s"), {100, "{\"l\":1}", 7});
    std::vector<std::uint64_t> reached;
    index.dispatch(change("/g/s", {{"/g/s", R"({"r":1})"}}),
                   [&](std::uint64_t connection, const ListenIndex::Message& m) {
                       reached.push_back(connection);
                       if (connection == 100) {
                           EXPECT_EQ(json::parse(*m)["d"]["b"]["t"], 7);
                       }
                   });
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (std::vector<std::uint64_t>{0, 1, 2, 3, 100}));
    EXPECT_TRUE(index.remove(path("/g/s"), 100, "{\"l\":1}"));
    // The first removal took it out, so the same call now finds nothing and reports false.
    EXPECT_FALSE(index.remove(path("/g/s"), 100, "{\"l\":1}"));
    EXPECT_EQ(index.size(), std::size(listens));
}

}  // namespace

// A delivery that drops its connection (send queue full) removes that
// connection's listens, here and elsewhere, while the walk is under way; and
// one may add a listen. Every other listener is still reached exactly once.
TEST(ListenIndex, DispatchSurvivesListensRemovedAndAddedByADelivery) {
    ListenIndex index;
    for (std::uint64_t c = 1; c <= 6; ++c) {
        index.add(path("/room"), {c, "", std::nullopt});
        index.add(path("/room/q"), {c, "", std::nullopt});
    }
    index.add(path("/room/q/x"), {3, "", std::nullopt});  // the only listen at its location
    std::vector<std::uint64_t> reached;
    bool added = false;
    // Removes all three possible listens of a connection. For connections other than 3 the last
    // call has nothing to find.
    auto dropConnection = [&](std::uint64_t c) {
        index.remove(path("/room"), c, "");
        index.remove(path("/room/q"), c, "");
        index.remove(path("/room/q/x"), c, "");
    };
    index.dispatch(change("/room", {{"/room", R"({"q":{"x":1}})"}}),
                   [&](std::uint64_t connection, const ListenIndex::Message&) {
                       reached.push_back(connection);
                       if (connection == 1 || connection == 3 || connection == 5) dropConnection(connection);
                       // Connection 2 is reached at two locations, so the flag keeps the listen
                       // from being added twice.
                       if (connection == 2 && !added) {
                           added = true;
                           index.add(path("/room"), {7, "", std::nullopt});
                       }
                   });
    // 1, 3, 5 are reached once (then gone); 2, 4, 6 at both locations; the
    // listen added during the walk is not reached by it.
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, (std::vector<std::uint64_t>{1, 2, 2, 3, 4, 4, 5, 6, 6}));
    // 13 listens at the start, less two each for 1 and 5 and three for 3, plus the one added,
    // leaves 7.
    EXPECT_EQ(index.size(), 7u);
    reached.clear();
    index.dispatch(change("/room/q", {{"/room/q", "2"}}),
                   [&](std::uint64_t connection, const ListenIndex::Message&) { reached.push_back(connection); });
    std::sort(reached.begin(), reached.end());
    // The added listen at /room is reached from the next dispatch on, while 2, 4 and 6 are still
    // reached at both /room and /room/q.
    EXPECT_EQ(reached, (std::vector<std::uint64_t>{2, 2, 4, 4, 6, 6, 7}));
}
