// The cache and its events, driven by scripted service data (no network).
#include "cloud/client/SyncTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cloud::Node;
using cloud::Path;
using cloud::TreeLimits;
using cloud::client::DatabaseError;
using cloud::client::DataSnapshot;
using cloud::client::SyncTree;
using nlohmann::json;

// Dereferences the parse result unchecked, so pass well-formed paths only. The tests write listens
// as "/g" and service data as "g"; both name the same location.
Path P(std::string_view text) { return *Path::parse(text, TreeLimits{}); }

// Also unchecked: the value must be one that Node accepts, so the malformed data in the tests
// below is passed as raw json instead.
Node N(const json& value) { return *Node::fromJson(value, TreeLimits{}, 0, nullptr); }

// The tree hands its events back as tasks, and a listener hears of a change only when they run
// here. Clearing the list lets a test reuse it without delivering an event twice.
void RunTasks(SyncTree::Tasks& tasks) {
    for (auto& task : tasks) task();
    tasks.clear();
}

// A tree with one value listener whose reports are collected as JSON text.
class ValueListenerTest : public ::testing::Test {
protected:
    // Registers the listener only. The tests call MarkListenSent themselves, because some of them
    // check what happens before a listen goes out.
    void Listen(std::string_view path, SyncTree::RegistrationId id = 1) {
        SyncTree::Tasks tasks;
        tree.AddValueListener(
            id, P(path), [this](const DataSnapshot& s) { seen.push_back(s.GetRawJsonValue()); }, {}, tasks);
        RunTasks(tasks);
    }
    // Plays a data message from the service. A failing ASSERT_TRUE leaves just this helper, so the
    // test body would still go on.
    void Push(std::string_view path, const json& value) {
        SyncTree::Tasks tasks;
        ASSERT_TRUE(tree.ApplyServerOverwrite(P(path), value, tasks));
        RunTasks(tasks);
    }
    // Plays the service's ok to a listen, which is what releases the first value.
    void Complete(std::string_view path) {
        SyncTree::Tasks tasks;
        tree.CompleteListen(P(path), tasks);
        RunTasks(tasks);
    }
    // Plays a local write that is not acknowledged yet. The same id must be given to Drop() to end
    // it.
    void Write(SyncTree::WriteId id, std::string_view path, const json& value) {
        SyncTree::Tasks tasks;
        tree.AddPendingWrite(id, {{P(path), N(value)}}, tasks);
        RunTasks(tasks);
    }
    // Serves for an acknowledgement and for a refusal alike, as the tree is not told which it was.
    // The view falls back to the service data, so a stored write has to be pushed before it is
    // dropped.
    void Drop(SyncTree::WriteId id) {
        SyncTree::Tasks tasks;
        tree.RemovePendingWrite(id, tasks);
        RunTasks(tasks);
    }

    SyncTree tree;
    std::vector<std::string> seen;
};

TEST_F(ValueListenerTest, ReportsTheFirstValueOnlyOnceTheListenCompletesThenEveryChange) {
    Listen("/g/settings");
    tree.MarkListenSent(P("/g/settings"), "");
    Push("g/settings", {{"rounds", 3}, {"timer", {{"seconds", 20}}}});
    EXPECT_TRUE(seen.empty()) << "data before the listen's ok must not be reported yet";
    Complete("/g/settings");
    Push("g/settings", {{"rounds", 5}});
    Push("g/settings", {{"rounds", 5}});  // the same data again: nothing new
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"rounds":3,"timer":{"seconds":20}})", R"({"rounds":5})"}));
}

TEST_F(ValueListenerTest, AnEmptyLocationIsReportedAsNoData) {
    Listen("/missing");
    tree.MarkListenSent(P("/missing"), "");
    Complete("/missing");
    EXPECT_EQ(seen, std::vector<std::string>{"null"});
}

TEST_F(ValueListenerTest, OwnWriteShowsAtOnceAndTheAckDoesNotFlicker) {
    Listen("/c");
    tree.MarkListenSent(P("/c"), "");
    Push("c", 0);
    Complete("/c");
    Write(1, "/c", 1);
    Write(2, "/c", 2);
    // Write 2 still lies on top, so the view stays 2 while the service value goes from 0 to 1.
    // Dropping write 1, pushing 2 and dropping write 2 leave it at 2 as well, hence three reports
    // and no step back to 1.
    Push("c", 1);  // the service stores the first write, then acknowledges it
    Drop(1);
    Push("c", 2);
    Drop(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(ValueListenerTest, ARefusedWriteIsRevertedInTheView) {
    Listen("/c");
    tree.MarkListenSent(P("/c"), "");
    Push("c", 0);
    Complete("/c");
    // A write below the plain value 0 turns it into an object in the view. Dropping it with no
    // push before uncovers the untouched service value 0 again.
    Write(1, "/c/deep", "x");
    Drop(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", R"({"deep":"x"})", "0"}));
}

TEST_F(ValueListenerTest, AWriteThatCoversTheLocationIsKnownBeforeTheServiceAnswers) {
    Listen("/a/b");
    // No listen was sent or completed here. The pending write sets all of /a, so the value of /a/b
    // is fully known to be 7 without service data.
    Write(1, "/a", {{"b", 7}});
    EXPECT_EQ(seen, std::vector<std::string>{"7"});
}

TEST_F(ValueListenerTest, ParentAndChildListenersBothFollowChangesAtEitherLevel) {
    std::vector<std::string> child;
    SyncTree::Tasks tasks;
    Listen("/g");
    tree.AddValueListener(
        2, P("/g/p1"), [&](const DataSnapshot& s) { child.push_back(s.GetRawJsonValue()); }, {}, tasks);
    RunTasks(tasks);
    tree.MarkListenSent(P("/g"), "");
    tree.MarkListenSent(P("/g/p1"), "");
    Push("g", {{"p1", 1}, {"p2", 2}});
    Complete("/g");
    Complete("/g/p1");
    // A push at the child's own path has to reach the parent's listener too, which reports its
    // whole value with p1 changed to 5.
    Push("g/p1", 5);
    Push("g/p2", 6);  // changes the parent only
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"p1":1,"p2":2})", R"({"p1":5,"p2":2})", R"({"p1":5,"p2":6})"}));
    EXPECT_EQ(child, (std::vector<std::string>{"1", "5"}));
}

TEST_F(ValueListenerTest, MergeAppliesMultiSegmentKeysAndDeletions) {
    Listen("/g");
    tree.MarkListenSent(P("/g"), "");
    Push("g", {{"score", {{"p1", 1}}}, {"meta", {{"b", 1}, {"k", 2}}}, {"state", "q1"}});
    Complete("/g");
    SyncTree::Tasks tasks;
    // Keys are paths relative to g: score/p1 replaces one leaf, null removes meta/b while its
    // sibling k stays, and meta/c is created. The four changes must come as one report, so seen
    // holds two entries with the initial value.
    ASSERT_TRUE(tree.ApplyServerMerge(
        P("g"), {{"score/p1", 6}, {"state", "q2"}, {"meta/b", nullptr}, {"meta/c", {{"x", 1}}}}, tasks));
    RunTasks(tasks);
    ASSERT_EQ(seen.size(), 2u);
    // Both sides are parsed so that the order of keys in the text does not matter.
    EXPECT_EQ(json::parse(seen[1]),
              json::parse(R"({"score":{"p1":6},"meta":{"k":2,"c":{"x":1}},"state":"q2"})"));
}

TEST_F(ValueListenerTest, MalformedServiceDataLeavesTheCacheAsItWas) {
    Listen("/g");
    tree.MarkListenSent(P("/g"), "");
    Push("g", {{"a", 1}});
    Complete("/g");
    struct Case {
        const char* name;
        bool merge;
        json data;
    };
    // The first and third cases pair a valid change of a with a bad entry. The final check that a
    // is still 1 therefore shows that a message is applied whole or not at all.
    const std::vector<Case> cases = {
        {"bad key in overwrite", false, {{"a", 2}, {"b.c", 1}}},
        {"placeholder in overwrite", false, {{"a", {{".sv", "timestamp"}}}}},
        {"bad path in merge", true, {{"a", 3}, {"x/$y", 1}}},
        {"merge that is not an object", true, json::array({1, 2})},
    };
    for (const Case& c : cases) {
        SyncTree::Tasks tasks;
        std::string error;
        bool applied = c.merge ? tree.ApplyServerMerge(P("g"), c.data, tasks, &error)
                               : tree.ApplyServerOverwrite(P("g"), c.data, tasks, &error);
        EXPECT_FALSE(applied) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(tasks.empty()) << c.name;
    }
    EXPECT_EQ(tree.View(P("/g")), N({{"a", 1}}));
}

TEST(SyncTree, ChildAddedGivesExistingChildrenInKeyOrderThenNewOnesWithPreviousKeys) {
    SyncTree tree;
    std::vector<std::pair<std::string, std::string>> seen;  // key, previous key ("-" for none)
    SyncTree::Tasks tasks;
    tree.AddChildAddedListener(
        1, P("/list"),
        [&](const DataSnapshot& child, const std::optional<std::string>& previous) {
            seen.emplace_back(child.Key(), previous.value_or("-"));
        },
        {}, tasks);
    tree.MarkListenSent(P("/list"), "");
    // A json object keeps its keys in text order, with 10 before 2. The expected 0, 1, 2, 10, a
    // must therefore come from the tree, which puts integer keys first by number and then the
    // others as text.
    ASSERT_TRUE(tree.ApplyServerOverwrite(P("list"), json::parse(R"({"a":1,"10":1,"2":1,"0":1,"1":1})"), tasks));
    tree.CompleteListen(P("/list"), tasks);
    RunTasks(tasks);
    // Each new child is reported alone with its neighbour at that moment: 5 falls between 2 and
    // 10, b follows a, and -P9Y5TC00 is no integer, so it comes after 10 and before a. Children
    // already reported are not repeated when their previous key changes.
    for (const char* key : {"5", "b", "-P9Y5TC00"}) {
        ASSERT_TRUE(tree.ApplyServerOverwrite(P(std::string("list/") + key), 1, tasks));
        RunTasks(tasks);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"0", "-"}, {"1", "0"}, {"2", "1"}, {"10", "2"}, {"a", "10"},
                        {"5", "2"}, {"b", "a"}, {"-P9Y5TC00", "10"}}));
}

TEST(SyncTree, ACancelledListenCallsCancelAndForgetsItsListenersAndData) {
    SyncTree tree;
    SyncTree::Tasks tasks;
    std::vector<std::string> errors;
    tree.AddValueListener(
        1, P("/u/1"), [](const DataSnapshot&) {}, [&](const DatabaseError& e) { errors.push_back(e.Code()); }, tasks);
    tree.MarkListenSent(P("/u/1"), "");
    ASSERT_TRUE(tree.ApplyServerOverwrite(P("u/1"), 3, tasks));
    tree.CompleteListen(P("/u/1"), tasks);
    // The tasks of the value and of the cancel share one list and run together afterwards. The
    // tree's own state must be cleared by the call itself.
    tree.CancelListen(P("/u/1"), DatabaseError("permission_denied", "no"), tasks);
    RunTasks(tasks);
    EXPECT_EQ(errors, std::vector<std::string>{"permission_denied"});
    EXPECT_FALSE(tree.HasRegistration(1));
    EXPECT_FALSE(tree.IsServerComplete(P("/u/1")));
    EXPECT_TRUE(tree.ServerValue(P("/u/1")).isNull());
}

TEST(SyncTree, RemovingTheLastListenerDropsDataThatNoOtherListenCovers) {
    SyncTree tree;
    SyncTree::Tasks tasks;
    auto ignore = [](const DataSnapshot&) {};
    EXPECT_TRUE(tree.AddValueListener(1, P("/a"), ignore, {}, tasks));
    EXPECT_FALSE(tree.AddValueListener(2, P("/a"), ignore, {}, tasks)) << "second listener at a path sends no listen";
    EXPECT_TRUE(tree.AddValueListener(3, P("/a/keep"), ignore, {}, tasks));
    for (const char* path : {"/a", "/a/keep"}) tree.MarkListenSent(P(path), "");
    ASSERT_TRUE(tree.ApplyServerOverwrite(P("a"), {{"keep", 1}, {"drop", 2}}, tasks));
    tree.CompleteListen(P("/a"), tasks);
    tree.CompleteListen(P("/a/keep"), tasks);
    // Listener 2 still needs the listen at /a, so there is nothing to end. Removing the last one
    // returns the path whose listen should now be stopped.
    EXPECT_EQ(tree.RemoveListener(1), std::nullopt);
    EXPECT_EQ(tree.RemoveListener(2), P("/a"));
    EXPECT_EQ(tree.RemoveListener(2), std::nullopt) << "unknown id";
    // Only the part under the listen of id 3 survives. The tree no longer knows all of /a, so /a
    // counts as incomplete although a value is left there.
    EXPECT_EQ(tree.ServerValue(P("/a")), N({{"keep", 1}}));
    EXPECT_TRUE(tree.IsServerComplete(P("/a/keep")));
    EXPECT_FALSE(tree.IsServerComplete(P("/a")));
}

TEST(SyncTree, AListenWithAMatchingHashAndNoDataKeepsTheCachedValue) {
    SyncTree tree;
    SyncTree::Tasks tasks;
    std::vector<std::string> seen;
    tree.AddValueListener(
        1, P("/c"), [&](const DataSnapshot& s) { seen.push_back(s.GetRawJsonValue()); }, {}, tasks);
    tree.MarkListenSent(P("/c"), "");
    ASSERT_TRUE(tree.ApplyServerOverwrite(P("c"), 10, tasks));
    tree.CompleteListen(P("/c"), tasks);
    // A reconnect re-sends the listen with the hash; the service finds it
    // current and answers without data.
    tree.MarkListenSent(P("/c"), "+r5aI9HvKKagELki8SYKBk0q7D4=");
    // No push came between the two oks, so the cached 10 must still count as complete and must not
    // be reported a second time.
    tree.CompleteListen(P("/c"), tasks);
    RunTasks(tasks);
    EXPECT_EQ(seen, std::vector<std::string>{"10"});
    EXPECT_EQ(tree.View(P("/c")), N(10));
}

}  // namespace
