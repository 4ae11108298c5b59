// Key order of the tree: integer keys, the length tie-break, UTF-16 order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cloud/common/KeyOrder.h"

namespace {

// Pins down how tree keys compare: keys that read as 32-bit integers come first by value, and the
// rest follow as text in UTF-16 order.
TEST(KeyOrder, SortsTheObservedSdkOrder) {
    // 007 sorts as 7, between 5 and 10. 2147483648 is one too large for a 32-bit integer, so it
    // sorts as text, after the key starting with a minus sign.
    const std::vector<std::string> expected = {"-1", "0", "1", "2", "3", "5", "007", "10",
                                               "-P9Y5TC00UqQ3rFTB5q3", "2147483648", "a", "b", "b2"};
    std::vector<std::string> keys = expected;
    std::reverse(keys.begin(), keys.end());
    std::sort(keys.begin(), keys.end(), cloud::KeyLess{});
    EXPECT_EQ(keys, expected);
}

TEST(KeyOrder, IntegerKeyRecognition) {
    struct Case { const char* key; bool integer; int value; };
    // Leading zeros are allowed at any length shown, but a plus sign, a space or a fraction makes
    // the key text. The minimum is written as -2147483647 - 1 because 2147483648 does not fit an
    // int literal.
    const Case cases[] = {
        {"0", true, 0}, {"-1", true, -1}, {"007", true, 7}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0}, {"-2147483649", false, 0},
        {"00000000000001", true, 1}, {"12345678901", false, 0}, {"", false, 0}, {"-", false, 0},
        {"1a", false, 0}, {"+1", false, 0}, {" 1", false, 0}, {"1.0", false, 0},
    };
    for (const auto& c : cases) {
        const auto value = cloud::integerKeyValue(c.key);
        EXPECT_EQ(value.has_value(), c.integer) << c.key;
        // Guards the dereference: an empty optional has no value to compare.
        if (value && c.integer) {
            EXPECT_EQ(*value, c.value) << c.key;
        }
    }
}

TEST(KeyOrder, EqualIntegersShorterFirst) {
    EXPECT_LT(cloud::compareKeys("7", "07"), 0);
    EXPECT_LT(cloud::compareKeys("07", "007"), 0);
    EXPECT_GT(cloud::compareKeys("007", "7"), 0);
    // Both read as zero, so the shorter text wins here too.
    EXPECT_LT(cloud::compareKeys("0", "-0"), 0);
}

TEST(KeyOrder, Utf16NotCodePointOrder) {
    const std::string privateUse = "\xEE\x80\x80";    // U+E000
    const std::string emoji = "\xF0\x9F\x98\x80";     // U+1F600, surrogates D83D DE00
    // The first surrogate D83D is below E000, although the code point, and the UTF-8 bytes, would
    // put the emoji last.
    EXPECT_LT(cloud::compareKeys(emoji, privateUse), 0);
    EXPECT_GT(cloud::compareKeys(privateUse, emoji), 0);
    EXPECT_LT(cloud::compareKeys("a" + emoji, "a" + privateUse), 0);
    // Below U+E000 both orders agree.
    EXPECT_LT(cloud::compareKeys("\xE4\xB8\x80", emoji), 0);  // U+4E00
    EXPECT_LT(cloud::compareKeys("z", "\xC3\xA9"), 0);       // U+00E9
    EXPECT_LT(cloud::compareKeys("ab", "abc"), 0);
    EXPECT_EQ(cloud::compareKeys(emoji, emoji), 0);
}

}  // namespace
