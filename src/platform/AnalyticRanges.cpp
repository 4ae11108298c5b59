/*
 * Turns a number into the text of the fixed-width band that holds it.
 */
#include "platform/AnalyticRanges.h"

#include <cstdint>

namespace platform {
namespace {

// 23 with step 5 gives "20-25". The sum is 64-bit because low + step can pass the top of int.
std::string Band(int value, int step) {
    const std::int64_t low = value < step ? 0 : std::int64_t{value} - std::int64_t{value} % step;
    return std::to_string(low) + "-" + std::to_string(low + step);
}

}  // namespace

std::string AnalyticRanges::Stars(int value) { return Band(value, 5); }
std::string AnalyticRanges::Coins(int value) { return Band(value, 10); }
std::string AnalyticRanges::LoadTimer(int value) { return value > 15 ? "15 plus" : Stars(value); }

}  // namespace platform
