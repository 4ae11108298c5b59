// Put and merge semantics: transactions, atomic merges, server values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/common/NodeHash.h"
#include "cloud/server/TreeWriter.h"

namespace {

using cloud::Node;
using cloud::Path;
using cloud::TreeWriter;
using cloud::WriteRequest;
using cloud::WriteStatus;
using nlohmann::json;

// The text must be a valid path, because the parse result is dereferenced unchecked.
Path path(const char* text) { return *Path::parse(text, cloud::TreeLimits{}); }

Node tree(const char* text) { return *Node::fromJson(json::parse(text), cloud::TreeLimits{}, 0, nullptr); }

// Without a hash the put is unconditional. Any given hash, even an empty one, turns it into a
// transaction that must match what is stored.
WriteRequest put(const char* p, const char* value, std::optional<std::string> hash = std::nullopt) {
    WriteRequest r;
    r.path = path(p);
    // The value stays plain JSON, so server values and invalid keys reach apply() and are judged
    // there.
    r.data = json::parse(value);
    r.hash = std::move(hash);
    return r;
}

// The entry paths are relative to p, and each value is JSON text. For p "/g", the entry "b/c"
// writes /g/b/c.
WriteRequest merge(const char* p, std::vector<std::pair<const char*, const char*>> entries) {
    WriteRequest r;
    r.kind = WriteRequest::Kind::Merge;
    r.path = path(p);
    for (const auto& [rel, value] : entries) r.merge.emplace_back(path(rel), json::parse(value));
    return r;
}

TEST(TreeWriter, TransactionsCompareTheStoredHash) {
    const TreeWriter writer(cloud::TreeLimits{});
    struct Case { const char* stored; std::string hash; WriteStatus status; };
    // The long hash is that of the value 10. It matches in the first row, so 10 becomes 11. In the
    // third row the stored value already equals the new one, yet the write is stale, because the
    // hash is compared with the stored value.
    const Case cases[] = {
        {R"({"c":10})", "+r5aI9HvKKagELki8SYKBk0q7D4=", WriteStatus::Ok},
        {R"({"c":10})", "", WriteStatus::DataStale},
        {R"({"c":11})", "+r5aI9HvKKagELki8SYKBk0q7D4=", WriteStatus::DataStale},
        {R"({"other":1})", "", WriteStatus::Ok},  // empty location hashes as ""
    };
    for (const auto& c : cases) {
        Node t = tree(c.stored);
        // apply() changes the tree in place, so a copy is needed to show that a stale write left
        // it alone.
        const Node before = t;
        const auto outcome = writer.apply(t, put("/c", "11", c.hash), 0);
        EXPECT_EQ(outcome.result.status, c.status) << c.stored << " " << c.hash;
        if (c.status == WriteStatus::Ok) {
            EXPECT_EQ(t.at(path("/c")).dump(), "11");
        } else {
            EXPECT_EQ(t, before);
            EXPECT_TRUE(outcome.change.entries.empty());
        }
    }
}

TEST(TreeWriter, MergeIsAllOrNothing) {
    const TreeWriter writer(cloud::TreeLimits{});
    const char* stored = R"({"g":{"a":1,"b":{"c":2}}})";
    struct Case { std::vector<std::pair<const char*, const char*>> entries; const char* why; };
    // Every row has a first entry that is valid by itself, so a merge that wrote entries as it
    // went would leave a trace. In the second row, b and b/c both claim the same node.
    const Case bad[] = {
        {{{"a", "5"}, {"b/c", R"({"x.y":1})"}}, "an invalid key in one value"},
        {{{"b", "1"}, {"b/c", "2"}}, "overlapping paths"},
        {{{"a", "5"}, {"z", R"({".sv":"later"})"}}, "an unknown server value"},
    };
    for (const auto& c : bad) {
        Node t = tree(stored);
        const auto outcome = writer.apply(t, merge("/g", c.entries), 0);
        EXPECT_EQ(outcome.result.status, WriteStatus::Invalid) << c.why;
        EXPECT_EQ(t, tree(stored)) << c.why;
    }
}

TEST(TreeWriter, MergeResolvesEachEntryAgainstItsOwnNode) {
    const TreeWriter writer(cloud::TreeLimits{});
    Node t = tree(R"({"g":{"score":{"p1":5},"meta":{"b":1,"c":2}}})");
    // Traced by entry: p1 is 5 + 1 = 6, b is removed while its sibling c stays, and ts takes the
    // time argument 1234. The array becomes keys 0 and 2 because its null is dropped, and the
    // empty object stores nothing.
    const auto outcome = writer.apply(
        t, merge("/g", {{"score/p1", R"({".sv":{"increment":1}})"}, {"meta/b", "null"}, {"ts", R"({".sv":"timestamp"})"},
                        {"arr", "[1,null,3]"}, {"gone", "{}"}}),
        1234);
    ASSERT_EQ(outcome.result.status, WriteStatus::Ok) << outcome.result.message;
    EXPECT_EQ(t.dump(), R"({"g":{"arr":{"0":1,"2":3},"meta":{"c":2},"score":{"p1":6},"ts":1234}})");
    EXPECT_TRUE(outcome.change.merge);
    // All five entries are reported, including "gone", which left nothing in the tree.
    EXPECT_EQ(outcome.change.entries.size(), 5u);
}

// The limit of 4 counts the path and the value together: /a/b/c plus d is 4 levels and fits, while
// adding e makes 5 and is refused.
TEST(TreeWriter, PutBelowTheDepthLimitIsRefused) {
    const TreeWriter writer(cloud::TreeLimits{4, 768});
    Node t;
    EXPECT_EQ(writer.apply(t, put("/a/b/c", R"({"d":1})"), 0).result.status, WriteStatus::Ok);
    EXPECT_EQ(writer.apply(t, put("/a/b/c", R"({"d":{"e":1}})"), 0).result.status, WriteStatus::Invalid);
    // The refused put must leave the value of the first one in place.
    EXPECT_EQ(t.dump(), R"({"a":{"b":{"c":{"d":1}}}})");
}

}  // namespace

namespace {

// A write the journal could not store is undone; several in a row are undone
// newest first. The tree must come back exactly, whatever each overwrote.
TEST(TreeWriter, UndoRestoresTheTreeExactly) {
    const TreeWriter writer(cloud::TreeLimits{});
    struct Case { const char* what; const char* before; std::vector<WriteRequest> writes; };
    std::vector<Case> cases;
    cases.push_back({"put over a value", R"({"a":{"b":1,"c":2}})", {}});
    cases.back().writes.push_back(put("/a/b", "5"));
    cases.push_back({"put below a leaf replaces the leaf", R"({"a":"leaf","z":1})", {}});
    cases.back().writes.push_back(put("/a/b/c", "5"));
    cases.push_back({"remove prunes empty parents", R"({"a":{"b":{"c":1}},"z":1})", {}});
    cases.back().writes.push_back(put("/a/b/c", "null"));
    cases.push_back({"merge creating and removing", R"({"a":{"x":1,"y":"leaf"}})", {}});
    // One merge covers three kinds of undo: x is removed, the leaf y is replaced by an object, and
    // new did not exist before.
    cases.back().writes.push_back(merge("/a", {{"x", "null"}, {"y/deep", "2"}, {"new", "{\"k\":3}"}}));
    // Each write changes what the one before it made: /n gets v and w, the merge leaves w as
    // {"y":7}, and the last put replaces the whole tree with a string.
    cases.push_back({"writes built on one another", R"({"n":{"v":1}})", {}});
    cases.back().writes.push_back(put("/n", "{\"v\":2,\"w\":{\"x\":1}}"));
    cases.back().writes.push_back(merge("/n/w", {{"x", "null"}, {"y", "7"}}));
    cases.back().writes.push_back(put("/", "\"everything\""));
    for (const auto& c : cases) {
        Node t = tree(c.before);
        const Node original = t;
        // One undo list per write, in the order of the writes. Each list restores the state just
        // before its own write.
        std::vector<std::vector<std::pair<Path, Node>>> undos;
        for (const auto& w : c.writes) {
            auto outcome = writer.apply(t, w, 1000);
            ASSERT_EQ(outcome.result.status, WriteStatus::Ok) << c.what << ": " << outcome.result.message;
            undos.push_back(std::move(outcome.undo));
        }
        // If the writes had changed nothing, the comparison after the undo would prove nothing.
        EXPECT_NE(t, original) << c.what;
        // Runs from newest to oldest, since an older list only fits the tree that existed before
        // the later writes.
        for (auto it = undos.rbegin(); it != undos.rend(); ++it) TreeWriter::undo(t, *it);
        EXPECT_EQ(t.toJson(), original.toJson()) << c.what;
    }
}

}  // namespace
