// OfferDates: the date and countdown rules of the timed offers, as plain
// functions of the server clock's reading (whole seconds since 1970, UTC)
// and a saved end (-1: unset).
//
// The seasonal periods lie in the server clock's current year: Black Friday
// from 26 November 00:00:00 to 30 November 23:59:59, Halloween from
// 20 October 00:00:00 to 1 November 00:00:00. Called by the king offer
// variants and their countdowns; stateless, any thread.
#pragma once

#include <cstdint>

namespace offers {

struct Period {
    std::int64_t start = 0;  // seconds since 1970, UTC
    std::int64_t end = 0;
};

// The UTC calendar year of a reading.
[[nodiscard]] int UtcYear(std::int64_t unixSeconds);
// Seconds since 1970 of a UTC calendar time.
[[nodiscard]] std::int64_t UtcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

[[nodiscard]] Period BlackFridayPeriod(int year);
[[nodiscard]] Period HalloweenPeriod(int year);

// A seasonal offer's saved end after its start-up check: strictly inside
// the period with no end saved, the period's end; outside [start, end], -1;
// otherwise unchanged.
[[nodiscard]] std::int32_t SeasonalEnd(std::int64_t now, std::int32_t saved, Period period);
// The seasonal sale's: strictly inside with no end saved, now + `hours`
// (its own countdown, which may end before the period); outside, -1;
// otherwise unchanged.
[[nodiscard]] std::int32_t SeasonalSaleEnd(std::int64_t now, std::int32_t saved, Period period, int hours);
// The king sale's start: with no end saved, now + `hours`; else unchanged.
[[nodiscard]] std::int32_t SaleEnd(std::int64_t now, std::int32_t saved, int hours);

// The seconds a countdown shows for `remaining`: the nearest whole number,
// halves to even.
[[nodiscard]] float ShownSeconds(float remaining);

}  // namespace offers
