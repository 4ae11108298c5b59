// Path parsing limits and the path arithmetic listens rely on.
#include <gtest/gtest.h>

#include <string>

#include "cloud/common/Path.h"

namespace {

using cloud::Path;
using cloud::TreeLimits;

// Checks how text becomes a path, which keys and depths are refused, and how paths relate to each
// other. Parsing drops empty segments and applies TreeLimits, so the later arithmetic works on
// whole keys rather than on text.
TEST(Path, ParsesWireForms) {
    const TreeLimits limits;
    struct Case { const char* text; const char* canonical; std::size_t depth; };
    const Case cases[] = {
        {"/", "/", 0}, {"", "/", 0}, {"/a/b", "/a/b", 2}, {"a/b", "/a/b", 2}, {"//a///b/", "/a/b", 2},
        {"/games/g1/players/u1", "/games/g1/players/u1", 4},
    };
    for (const auto& c : cases) {
        const auto path = Path::parse(c.text, limits);
        ASSERT_TRUE(path) << c.text;
        EXPECT_EQ(path->toString(), c.canonical);
        EXPECT_EQ(path->depth(), c.depth);
    }
    // The wire form has no leading slash, which makes the root an empty string.
    EXPECT_EQ(Path::parse("/a/b", limits)->wireString(), "a/b");
    EXPECT_EQ(Path().wireString(), "");
}

TEST(Path, RejectsBadKeys) {
    const TreeLimits limits;
    // The embedded NUL needs an explicit length of 4; without it the string would end at /a, which
    // is valid.
    const std::string bad[] = {"/a.b", "/a$", "/#", "/[x", "/x]", std::string("/a\x01"), "/a\x7f",
                               std::string("/a\0b", 4), "/" + std::string(769, 'k')};
    for (const auto& text : bad) {
        std::string error;
        EXPECT_FALSE(Path::parse(text, limits, &error)) << text.substr(0, 20);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(Path::parse("/" + std::string(768, 'k'), limits));
    // 768 bytes of UTF-8, not 768 characters.
    std::string twoByte;
    // 385 characters of two bytes each make 770 bytes, just over the limit.
    for (int i = 0; i < 385; ++i) twoByte += "\xC3\xA9";
    EXPECT_FALSE(Path::parse("/" + twoByte, limits));
}

TEST(Path, DepthLimit) {
    const TreeLimits limits;
    std::string text;
    // 32 keys are the deepest path allowed; the 33rd is refused.
    for (int i = 0; i < 32; ++i) text += "/k";
    EXPECT_TRUE(Path::parse(text, limits));
    EXPECT_FALSE(Path::parse(text + "/k", limits));
}

TEST(Path, ContainsAndRelative) {
    const TreeLimits limits;
    const Path root;
    const Path g = *Path::parse("/games/g1", limits);
    const Path s = *Path::parse("/games/g1/settings/rounds", limits);
    // Starts with the same text as /games/g1 but is a sibling, so containment has to compare whole
    // keys.
    const Path other = *Path::parse("/games/g10", limits);
    EXPECT_TRUE(root.contains(s));
    EXPECT_TRUE(g.contains(s));
    EXPECT_TRUE(g.contains(g));
    EXPECT_FALSE(s.contains(g));
    EXPECT_FALSE(g.contains(other));
    EXPECT_EQ(g.relative(s).toString(), "/settings/rounds");
    // child undoes relative: joining the remainder to the base gives the full path again.
    EXPECT_EQ(g.child(g.relative(s)), s);
    EXPECT_EQ(s.parent().parent(), g);
    // The root is its own parent, so a loop walking upwards has to stop at the root itself.
    EXPECT_EQ(root.parent(), root);
}

}  // namespace
