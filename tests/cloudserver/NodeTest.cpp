// Normalisation of written values and the tree's set/find semantics.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/common/Node.h"

namespace {

using cloud::Node;
using cloud::Path;
using cloud::TreeLimits;
using nlohmann::json;

// Turns JSON text into nodes and checks what is kept, dropped or refused, then how writes change a
// tree. Node::fromJson does the normalising and enforces the limits, so the tests feed it
// directly. The set tests then work on such trees through paths, and the last ones check that
// copies stay independent and that written JSON reads back equal.
Node parse(const char* text, std::size_t depth = 0) {
    std::string error;
    auto node = Node::fromJson(json::parse(text), TreeLimits{}, depth, &error);
    EXPECT_TRUE(node) << text << ": " << error;
    // The expectation above does not stop the test, so a failed parse yields a null node instead
    // of dereferencing an empty optional.
    return node ? *node : Node();
}

Path path(const char* text) { return *Path::parse(text, TreeLimits{}); }

TEST(Node, NormalisesRawUpdateValues) {
    struct Case { const char* in; const char* out; };
    // Array elements become children keyed by index, and a null leaves a gap: [1,null,3] keeps
    // keys 0 and 2. A .value wrapper is replaced by its value and .priority is dropped.
    const Case cases[] = {
        {R"({"gone":{},"sub":null,"n":{"inner":{}},"arr":[1,null,3]})", R"({"arr":{"0":1,"2":3}})"},
        {R"(["x","y"])", R"({"0":"x","1":"y"})"},
        {R"({})", "null"},
        {R"([])", "null"},
        {R"({".value":5,".priority":1})", "5"},
        {R"({"a":{".priority":2,"b":1}})", R"({"a":{"b":1}})"},
        {R"(1.0)", "1"},
        {R"(-0.0)", "0"},
        {R"(12345678901234567890)", "1.2345678901234567e+19"},
        {R"({"10":1,"2":2,"a":3,"-1":4})", R"({"-1":4,"10":1,"2":2,"a":3})"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.in).dump(), c.out) << c.in;
}

TEST(Node, KeepsChildrenInKeyOrder) {
    // 007 counts as 7, so it falls between 2 and 10, and the text key comes last.
    const Node n = parse(R"({"10":"y","a":"z","2":"x","007":"w"})");
    std::string order;
    for (const auto& [key, child] : n.children()) order += key + ",";
    EXPECT_EQ(order, "2,007,10,a,");
}

TEST(Node, RejectsInvalidValues) {
    // .value and .priority are accepted by fromJson, but other keys with a dot are refused, at any
    // level shown, including .sv.
    const char* bad[] = {R"({"a.b":1})", R"({"a":{"$x":1}})", R"({"a":{".sv":"timestamp"}})", R"({"/":1})",
                         R"({"":1})"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(Node::fromJson(json::parse(text), TreeLimits{}, 0, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Node, DepthCountsTheWritePath) {
    std::string nested = "1";
    for (int i = 0; i < 3; ++i) nested = R"({"k":)" + nested + "}";
    // The third argument is the depth of the location written to. The value adds three levels: 29
    // + 3 = 32 is just allowed, 30 + 3 = 33 is not.
    EXPECT_TRUE(Node::fromJson(json::parse(nested), TreeLimits{}, 29, nullptr));
    EXPECT_FALSE(Node::fromJson(json::parse(nested), TreeLimits{}, 30, nullptr));
}

TEST(Node, HostileNestingIsRejectedNotRecursedInto) {
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    EXPECT_FALSE(Node::fromJson(json::parse(deep), TreeLimits{}, 0, nullptr));
    // Wrappers collapse into their value and add no level to the tree, so their nesting has to be
    // limited as well.
    std::string wrapped;
    for (int i = 0; i < 100000; ++i) wrapped += R"({".value":)";
    wrapped += "1" + std::string(100000, '}');
    EXPECT_FALSE(Node::fromJson(json::parse(wrapped), TreeLimits{}, 0, nullptr));
}

TEST(Node, SetRemovesAndPrunesEmptyParents) {
    Node tree = parse(R"({"a":{"b":{"c":1}},"d":2})");
    // Removing c leaves b empty and then a, so both disappear with it.
    tree.set(path("/a/b/c"), Node());
    EXPECT_EQ(tree.dump(), R"({"d":2})");
    tree.set(path("/x/y"), Node::number(3));
    EXPECT_EQ(tree.at(path("/x")).dump(), R"({"y":3})");
    // /d held the number 2; a write below a leaf replaces it with an object.
    tree.set(path("/d/e"), Node::string("below a leaf"));
    EXPECT_EQ(tree.at(path("/d")).dump(), R"({"e":"below a leaf"})");
    // Removing something absent must not create its parents on the way.
    tree.set(path("/nothing/here"), Node());
    EXPECT_EQ(tree.find(path("/nothing")), nullptr);
    tree.set(path("/"), Node());
    EXPECT_TRUE(tree.isNull());
}

}  // namespace

namespace {

TEST(Node, CopiesShareUntilWrittenAndNeverChangeUnderTheirOwner) {
    Node tree = *Node::fromJson(json::parse(R"({"a":{"x":1,"y":{"z":2}},"b":{"w":3}})"), TreeLimits{}, 0, nullptr);
    const Node snapshot = tree;  // as handed to the snapshot thread
    const json before = snapshot.toJson();
    // Covers a nested replacement, a removal and a new key at the root, each of which must leave
    // the copy as it was.
    tree.set(*Path::parse("/a/y/z", TreeLimits{}), Node::number(5));
    tree.set(*Path::parse("/a/x", TreeLimits{}), Node());
    tree.set(*Path::parse("/c", TreeLimits{}), Node::string("new"));
    EXPECT_EQ(snapshot.toJson(), before);
    EXPECT_EQ(tree.toJson(), json::parse(R"({"a":{"y":{"z":5}},"b":{"w":3},"c":"new"})"));
    // The untouched subtree is still one object for both.
    EXPECT_EQ(&tree.find(*Path::parse("/b", TreeLimits{}))->children(),
              &snapshot.find(*Path::parse("/b", TreeLimits{}))->children());
    EXPECT_NE(tree, snapshot);
}

TEST(Node, AppendJsonReadsBackToAnEqualNode) {
    // Mixes escapes, control characters and multi-byte text with awkward numbers: 9007199254740993
    // is 2^53 + 1, which a double cannot hold, 9.3e18 is above the signed 64-bit maximum, and
    // -2.5e-310 is subnormal.
    const json value = json::parse(R"({"s":"q\"b\\s\n\t\u0001 é ✓ 😀","n":{"i":-5,"f":0.1,"big":1e300,"tiny":1e-7,
        "edge":9007199254740993,"huge":9.3e18,"neg":-2.5e-310},"t":true,"f":false,"k\"ey":{"1":"x","10":"y","2":"z"}})");
    const Node node = *Node::fromJson(value, TreeLimits{}, 0, nullptr);
    std::string text;
    node.appendJson(text);
    EXPECT_EQ(Node::fromJson(json::parse(text), TreeLimits{}, 0, nullptr), node) << text;
}

}  // namespace
