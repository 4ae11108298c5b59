// JavaScript-compatible number text and the SDK's hash form of a double.
#include "cloud/common/NumberFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace cloud {
namespace {

// Math.round: the nearest integer, ties toward +infinity.
double jsRound(double x) {
    if (!std::isfinite(x)) return x;
    const double down = std::floor(x);
    // The difference lies in [0, 1). For -2.5 the floor is -3 and the difference 0.5, so the
    // result is -2.
    return (x - down >= 0.5) ? down + 1 : down;
}

// Truthiness of `x % 2` in JavaScript (NaN and zero are false).
bool jsOddBit(double x) {
    const double r = std::fmod(x, 2.0);
    // Only NaN differs from itself. A negative odd number gives -1, which counts as odd.
    return r == r && r != 0;
}

}  // namespace

std::string formatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";
    if (value < 0) return "-" + formatNumber(-value);

    std::array<char, 64> buf{};
    // Without a precision this yields the shortest digits that read back exactly: 1234.5 gives
    // "1.2345e+03".
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string sci(buf.data(), res.ptr);
    const std::size_t ePos = sci.find('e');
    // Drops the point, giving 12345. A single digit, as in "1e+21", has its 'e' at index 1 and no
    // fraction to append.
    std::string digits = sci.substr(0, 1) + (ePos > 2 ? sci.substr(2, ePos - 2) : "");
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // position of the decimal point

    // 1200 has digits 12, k 2 and n 4, so two zeros are appended.
    if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
    // The point falls inside the digits: 1234.5 has n 4 and splits into 1234 and 5.
    if (0 < n && n <= 21) return digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    // 0.00012 has n -3, so three zeros follow the point; 1e-7 has n -6 and takes the exponent form
    // below.
    if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    std::string out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0) ? "e+" : "e-";
    out += std::to_string(std::abs(n - 1));
    return out;
}

std::string sdkDoubleHex(double v) {
    constexpr int ebits = 11;
    constexpr int fbits = 52;
    const double bias = (1 << (ebits - 1)) - 1;
    double e = 0;
    double f = 0;
    bool sign = false;
    if (v == 0) {
        sign = std::signbit(v);
    } else {
        sign = v < 0;
        v = std::fabs(v);
        if (v >= std::pow(2.0, 1 - bias)) {
            const double ln = std::fmin(std::floor(std::log(v) / std::numbers::ln2), bias);
            e = ln + bias;
            // For 3, ln is 1, e is 1024 and f is 3 * 2^51 - 2^52 = 2^51. For 3.9999999999999996
            // the quotient rounds up to 2, f is -0.5 and jsRound makes it 0.
            f = jsRound(v * std::pow(2.0, fbits - ln) - std::pow(2.0, fbits));
        } else {
            f = jsRound(v / std::pow(2.0, 1 - bias - fbits));
        }
    }
    // Bits from the least significant end, exactly as the SDK collects them.
    std::array<bool, 64> bits{};
    // Filled downwards: fraction in 63 to 12, exponent in 11 to 1, sign in 0.
    std::size_t at = 63;
    for (int i = 0; i < fbits; ++i, --at) {
        bits[at] = jsOddBit(f);
        f = std::floor(f / 2);
    }
    for (int i = 0; i < ebits; ++i, --at) {
        bits[at] = jsOddBit(e);
        e = std::floor(e / 2);
    }
    bits[0] = sign;

    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t nibble = 0; nibble < 16; ++nibble) {
        int value = 0;
        for (std::size_t b = 0; b < 4; ++b) value = value * 2 + (bits[nibble * 4 + b] ? 1 : 0);
        out += hexDigits[value];
    }
    return out;
}

}  // namespace cloud
