// JavaScript number text and the SDK's hash form of doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cloud/common/NumberFormat.h"

namespace {

// Checks two text forms of a double: the one JavaScript prints and the 16 hex digits the SDK
// hashes. For ordinary values the hex equals the IEEE 754 bits, but the later tests hold the code
// to the SDK's results where these differ, since hashes only match if both sides produce the same
// text.
TEST(NumberFormat, MatchesJavaScriptToString) {
    struct Case { double value; const char* text; };
    // Plain digits run up to but not including 1e21, and down to 1e-6; beyond that the exponent
    // form is used. The last literal is already rounded to 9007199254740992 when compiled.
    const Case cases[] = {
        {0, "0"}, {10, "10"}, {-3, "-3"}, {0.1, "0.1"}, {3.5, "3.5"}, {1798033091766, "1798033091766"},
        {1e21, "1e+21"}, {1.5e21, "1.5e+21"}, {123456789012345680000.0, "123456789012345680000"},
        {1e-6, "0.000001"}, {1e-7, "1e-7"}, {1.25e-7, "1.25e-7"}, {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"}, {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {9007199254740993.0, "9007199254740992"},
    };
    for (const auto& c : cases) EXPECT_EQ(cloud::formatNumber(c.value), c.text) << c.text;
}

TEST(NumberFormat, SdkHexAgreesWithBitsForOrdinaryValues) {
    struct Case { double value; const char* hex; };
    // 10 is 1.25 * 2^3: exponent 1023 + 3 = 0x402 and fraction 0.25 give 4024. Negative zero keeps
    // its sign bit.
    const Case cases[] = {
        {10, "4024000000000000"}, {1, "3ff0000000000000"}, {-2, "c000000000000000"}, {0, "0000000000000000"},
        {0.1, "3fb999999999999a"}, {3.5, "400c000000000000"}, {1798033091766, "427a2a31facb6000"},
        {-0.0, "8000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(cloud::sdkDoubleHex(c.value), c.hex) << c.value;
}

TEST(NumberFormat, SdkHexKeepsTheSdkQuirkBelowPowersOfTwo) {
    // One ulp below 4: the SDK's log2 rounds up to 2 and the fraction to zero.
    EXPECT_EQ(cloud::sdkDoubleHex(3.9999999999999996), "4010000000000000");
    // The true bits are 408fffffffffffff; the expected text is that of 1024 itself.
    EXPECT_EQ(cloud::sdkDoubleHex(std::nextafter(1024.0, 0.0)), "4090000000000000");
}

TEST(NumberFormat, SdkHexMatchesValuesTheSdkGetsWrong) {
    // Raw bits -> the SDK's text, taken from the SDK itself; tiny exponents
    // lose whole fractions there.
    struct Case { std::uint64_t bits; const char* sdk; };
    // The first row loses its fraction, 8018 becoming 8010, and the next two round up to the
    // following power of two.
    const Case cases[] = {
        {0x8018000000000000, "8010000000000000"}, {0x2ddfffffffffffff, "2de0000000000000"},
        {0x605fffffffffffff, "6060000000000000"}, {0x82e064007002f400, "82e0000000000000"},
        {0x806e1e0070072600, "8060000000000000"}, {0x03062880fcf69ef0, "0300000000000000"},
        {0x0122700099ca1070, "0120000000000000"}, {0x01887e8094a93cf0, "0180000000000000"},
        {0x0000000000000001, "0000000000000001"},
    };
    for (const auto& c : cases) {
        double value = 0;
        // Copies the bits unchanged; a numeric conversion would give a different double.
        std::memcpy(&value, &c.bits, sizeof value);
        EXPECT_EQ(cloud::sdkDoubleHex(value), c.sdk) << std::hex << c.bits;
    }
}

}  // namespace
