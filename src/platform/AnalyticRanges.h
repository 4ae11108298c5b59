// The value ranges that analytics event names carry ("20-25", "340-350",
// "15 plus"), so that the dashboards group players by bands instead of exact
// numbers.
//
// Pure functions used by AnalyticController's operations. Values below the
// first step fall into the first band (negative ones too).
#pragma once

#include <string>

namespace platform {

class AnalyticRanges {
public:
    AnalyticRanges() = delete;

    // "a-(a+5)": a = 0 below 5, else the largest multiple of 5 <= value.
    static std::string Stars(int value);
    // "a-(a+10)": a = 0 below 10, else the largest multiple of 10 <= value.
    static std::string Coins(int value);
    // "15 plus" above 15; otherwise as Stars (15 itself gives "15-20").
    static std::string LoadTimer(int value);
};

}  // namespace platform
