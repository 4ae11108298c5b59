/*
 * Checks the masked number types: a SafeInt keeps an int as value, offset and factor and decodes
 * it as (value - offset) / factor, so one number has many stored forms. The tests build numbers
 * from ints, texts, arithmetic and JSON and look mainly at what Val() decodes; the mask itself is
 * checked for its range, for being fresh after a parse, and for surviving JSON. SafeFloat follows
 * the same scheme in float arithmetic, which rounds, hence the tolerances.
 */
#include "persistence/SafeFloat.h"
#include "persistence/SafeInt.h"

#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using persistence::SafeFloat;
using persistence::SafeInt;

struct ParseCase {
    const char* text;
    bool ok;
    int number;
};

class SafeIntParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SafeIntParse, DecodesOrFailsToMaskedZero) {
    const ParseCase c = GetParam();
    // Starts at 12345, a number no row expects, so a TryParse that failed without writing to out
    // would show up in the Val() check.
    SafeInt out(12345);
    EXPECT_EQ(SafeInt::TryParse(c.text, out), c.ok);
    EXPECT_EQ(out.Val(), c.number);
    EXPECT_NE(out.mult(), 0) << "the result is always freshly masked";
    EXPECT_NE(out.ToString(), c.text) << "parsing never reproduces the stored mask";
}

// The first row decodes as (-1365 + 700) / -19 = 35. In 7:7:0 the factor 0 counts as 1, giving (7
// - 7) / 1 = 0 as a success, not a failure. 2147483648 is one past INT_MAX and must be refused,
// not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Texts, SafeIntParse,
    ::testing::Values(ParseCase{"-1365:-700:-19", true, 35}, ParseCase{"35", true, 35},
                      ParseCase{" 35 ", true, 35}, ParseCase{"+35", true, 35}, ParseCase{"-35", true, -35},
                      ParseCase{" 1 : 0 : 1 ", true, 1}, ParseCase{"7:7:0", true, 0},
                      ParseCase{"1:2", false, 0}, ParseCase{"a:b:c", false, 0}, ParseCase{"1:2:3:4", false, 0},
                      ParseCase{"", false, 0}, ParseCase{"12x", false, 0}, ParseCase{"+-3", false, 0},
                      ParseCase{"2147483648", false, 0}, ParseCase{"1::1", false, 0}));

TEST(SafeInt, MasksAfreshOnEveryAssignment) {
    SafeInt a(3000), b(3000);
    EXPECT_EQ(a.Val(), 3000);
    EXPECT_EQ(b.Val(), 3000);
    int differentTexts = 0;
    // Two masks can match by chance, so up to four equal pairs of the 20 are tolerated.
    for (int i = 0; i < 20; ++i) differentTexts += SafeInt(3000).ToString() != SafeInt(3000).ToString();
    EXPECT_GT(differentTexts, 15);
    for (int i = 0; i < 200; ++i) {
        const SafeInt s(i * 1000 - 100000);
        EXPECT_GE(s.offset(), -1000);
        EXPECT_LT(s.offset(), 1000);
        EXPECT_GE(std::abs(s.mult()), 1);
        EXPECT_LE(std::abs(s.mult()), 99);
        EXPECT_EQ(s.Val(), i * 1000 - 100000);
    }
}

TEST(SafeInt, ZeroFactorCountsAsOneAndIsRepairedOnRead) {
    SafeInt zeroed;
    EXPECT_EQ(zeroed.Val(), 0);
    EXPECT_EQ(zeroed.mult(), 1);
    SafeInt authored(250, 0, 0);  // as in hand-written catalogue records
    // Must run before Val(), which writes the repaired factor back and would hide whether the
    // conversion did so.
    EXPECT_EQ(static_cast<int>(authored), 250) << "conversion reads without repairing";
    EXPECT_EQ(authored.mult(), 0);
    EXPECT_EQ(authored.Val(), 250);
    EXPECT_EQ(authored.mult(), 1);
}

TEST(SafeInt, DecodesExactlyAtTheEdgeOfTheModel) {
    // 21691754 * 99 = 2147483646, one below INT_MAX, so the largest factor still fits; an offset
    // may carry the sum past the limit, and decoding has to wrap it back.
    for (int n : {21691754, -21691754, 0, 1, -1})
        for (int i = 0; i < 50; ++i) EXPECT_EQ(SafeInt(n).Val(), n);
}

TEST(SafeInt, ArithmeticWrapsAndDividesSafely) {
    struct Case {
        SafeInt result;
        int expected;
    };
    // Division by 0 yields 0, and -7 / 2 truncates toward zero to -3.
    const Case cases[] = {
        {SafeInt(10) / SafeInt(0), 0},
        {SafeInt(10) / 0, 0},
        {SafeInt(-7) / 2, -3},
        {SafeInt(40) + SafeInt(2), 42},
        {5 - SafeInt(8), -3},
        {6 * SafeInt(7), 42},
        {100 / SafeInt(7), 14},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result.Val(), c.expected);

    // Results beyond the model cannot be decoded exactly once masked, but the
    // arithmetic and the masking must wrap rather than overflow (the
    // sanitizer build turns a signed overflow here into a failure).
    const SafeInt extremes[] = {SafeInt(INT_MIN, 0, 1) / -1, SafeInt(INT_MAX, 0, 1) + 1,
                                SafeInt(INT_MIN, 0, 1) - 1, SafeInt(INT_MAX, 0, 1) * SafeInt(INT_MAX, 0, 1),
                                SafeInt(INT_MIN, INT_MAX, -1)};
    for (const SafeInt& e : extremes) EXPECT_NE(e.mult(), 0);
    SafeInt parsed;
    // INT_MIN - INT_MAX does not fit an int, so a text can drive the decoding into the same
    // overflow.
    EXPECT_TRUE(SafeInt::TryParse("-2147483648:2147483647:-1", parsed));
}

TEST(SafeInt, EqualityUsesDecodedValues) {
    const SafeInt a(35), b(35);
    EXPECT_NE(a.ToString(), SafeInt(a.value() + 1, a.offset(), a.mult()).ToString());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == 35);
    EXPECT_TRUE(35 == a);
    EXPECT_TRUE(a != 36);
    EXPECT_TRUE(a.Equals(35));
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(a.Equals(std::string("35")));
    EXPECT_FALSE(a.Equals(35L)) << "only an int is an int";
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_EQ(std::hash<SafeInt>{}(a), std::hash<int>{}(35));
}

TEST(SafeInt, JsonFormKeepsTheMaskAndReadsMissingMembersAsZero) {
    const SafeInt s(77);
    const nlohmann::json j = s;
    EXPECT_EQ(j.at("value"), s.value());
    const SafeInt back = j.get<SafeInt>();
    EXPECT_EQ(back.ToString(), s.ToString());
    // The absent offset and mult read as 0, and factor 0 counts as 1, so this decodes as (9 - 0) /
    // 1 = 9.
    EXPECT_EQ(nlohmann::json::parse(R"({"value": 9})").get<SafeInt>().Val(), 9);
    EXPECT_ANY_THROW(nlohmann::json::parse(R"({"value": "9"})").get<SafeInt>());
    EXPECT_ANY_THROW(nlohmann::json::parse(R"({"value": 1.5})").get<SafeInt>());
    // 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits instead of refused.
    EXPECT_ANY_THROW(nlohmann::json::parse(R"({"value": 4294967296})").get<SafeInt>());
    EXPECT_ANY_THROW(nlohmann::json::parse(R"([1,2,3])").get<SafeInt>());
}

TEST(SafeFloat, MasksParsesAndFollowsFloatRules) {
    const SafeFloat f(2.5f);
    EXPECT_NEAR(f.Val(), 2.5f, 1e-3f);
    SafeFloat parsed;
    EXPECT_TRUE(SafeFloat::TryParse(f.ToString(), parsed));
    EXPECT_NEAR(parsed.Val(), 2.5f, 1e-3f);
    EXPECT_TRUE(SafeFloat::TryParse("1.5", parsed));
    EXPECT_NEAR(parsed.Val(), 1.5f, 1e-3f);
    EXPECT_FALSE(SafeFloat::TryParse("1:2", parsed));
    EXPECT_NEAR(parsed.Val(), 0.0f, 1e-3f);
    EXPECT_TRUE(SafeFloat::TryParse("1:0:0", parsed));
    EXPECT_TRUE(std::isinf(parsed.Val())) << "three parts divide with no special case for 0";
    EXPECT_TRUE(std::isinf((SafeFloat(1.0f) / SafeFloat(0.0f)).Val()));
    SafeFloat zeroed;
    EXPECT_EQ(zeroed.Val(), 0.0f);
    EXPECT_EQ(zeroed.mult(), 1.0f);
    EXPECT_FALSE(f.Equals(2));
}

}  // namespace
