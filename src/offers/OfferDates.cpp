// OfferDates: the date and countdown rules of the timed offers.
#include "offers/OfferDates.h"

#include <cmath>
#include <limits>

namespace offers {
namespace {

// Turns server seconds into UTC years and season bounds, and from those decides what a saved end
// becomes. The seasonal variants pass UtcYear's result to a period function and that period to
// SeasonalEnd or SeasonalSaleEnd; the king sale uses SaleEnd, which knows no season. Nothing is
// stored here: callers save the returned end.
constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's rule).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March, so a leap day falls at the end, and January and February belong to the
    // year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // For 26 November: (153 * 8 + 2) / 5 = 245, plus 26 - 1 gives 270, with 1 March as day 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int32_t Clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// At exactly the start or the end neither this test nor Outside holds, so a saved end stays
// unchanged.
bool StrictlyInside(std::int64_t now, Period p) { return now > p.start && now < p.end; }
bool Outside(std::int64_t now, Period p) { return now < p.start || now > p.end; }

}  // namespace

int UtcYear(std::int64_t unixSeconds) {
    // Rounds down for times before 1970: second -1 falls on day -1, not day 0.
    std::int64_t z = (unixSeconds >= 0 ? unixSeconds : unixSeconds - (kDay - 1)) / kDay + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay + hour * 3600 +
           minute * 60 + second;
}

Period BlackFridayPeriod(int year) { return {UtcSeconds(year, 11, 26), UtcSeconds(year, 11, 30, 23, 59, 59)}; }

Period HalloweenPeriod(int year) { return {UtcSeconds(year, 10, 20), UtcSeconds(year, 11, 1)}; }

std::int32_t SeasonalEnd(std::int64_t now, std::int32_t saved, Period period) {
    if (StrictlyInside(now, period) && saved < 0) return Clamp32(period.end);
    if (Outside(now, period)) return -1;
    return saved;
}

std::int32_t SeasonalSaleEnd(std::int64_t now, std::int32_t saved, Period period, int hours) {
    // Widening before the multiplication keeps a large `hours` from overflowing; Clamp32 then
    // limits the sum.
    if (StrictlyInside(now, period) && saved < 0) return Clamp32(now + static_cast<std::int64_t>(hours) * 3600);
    if (Outside(now, period)) return -1;
    return saved;
}

std::int32_t SaleEnd(std::int64_t now, std::int32_t saved, int hours) {
    return saved < 0 ? Clamp32(now + static_cast<std::int64_t>(hours) * 3600) : saved;
}

// In the default rounding mode 2.5 shows as 2 and 3.5 as 4.
float ShownSeconds(float remaining) { return std::nearbyint(remaining); }

}  // namespace offers
