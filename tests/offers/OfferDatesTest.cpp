// The date and countdown rules of the timed offers, as tables: the seasonal
// periods in the server clock's year, what the start-up check does to a
// saved end inside, on the edges of and outside a period, the sales'
// durations, and the countdown's rounding.
#include <gtest/gtest.h>

#include <cstdint>

#include "offers/OfferDates.h"

namespace {

using offers::Period;
using offers::UtcSeconds;

// One table serves both directions: UtcSeconds turns the fields into seconds, and UtcYear must get
// the year back from the same number.
TEST(OfferDates, UtcYearAndCalendarSecondsAgree) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::int64_t unix;
    };
    // The two rows around New Year are one second apart, 1798761599 and 1798761600, so a year that
    // changes a second early or late fails here.
    const Case cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2026, 11, 26, 0, 0, 0, 1795651200},
        {2026, 12, 31, 23, 59, 59, 1798761599},
        {2027, 1, 1, 0, 0, 0, 1798761600},
        {2028, 2, 29, 12, 0, 0, 1835438400},  // a leap day
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UtcSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.unix) << c.year << "-" << c.month;
        EXPECT_EQ(offers::UtcYear(c.unix), c.year) << c.unix;
    }
}

TEST(OfferDates, SeasonalPeriodsLieInTheGivenYear) {
    const Period friday = offers::BlackFridayPeriod(2026);
    // UtcSeconds is called here without a time of day, which stands for midnight. Black Friday
    // therefore ends on the last second of 30 November, while Halloween ends at the midnight that
    // opens 1 November, with 31 October wholly inside.
    EXPECT_EQ(friday.start, UtcSeconds(2026, 11, 26));
    EXPECT_EQ(friday.end, UtcSeconds(2026, 11, 30, 23, 59, 59));
    const Period halloween = offers::HalloweenPeriod(2027);
    EXPECT_EQ(halloween.start, UtcSeconds(2027, 10, 20));
    EXPECT_EQ(halloween.end, UtcSeconds(2027, 11, 1));
}

TEST(OfferDates, TheSeasonalCheckStartsInsideKeepsARunningEndAndClearsOutside) {
    const Period friday = offers::BlackFridayPeriod(2026);
    // Saved ends are 32-bit while period bounds are 64-bit. This one is 1796083199, which still
    // fits.
    const auto end = static_cast<std::int32_t>(friday.end);
    struct Case {
        const char* when;
        std::int64_t now;
        std::int32_t saved;
        std::int32_t expected;
    };
    // A saved value of -1 means unset. 1764547199 is the same period end 365 days earlier, and
    // outside the period it is cleared like any other. The edges differ: at the exact start an
    // unset end stays unset, at the exact end a running one is kept, and one second later, at 1
    // December 00:00, it is gone.
    const Case cases[] = {
        {"25 Nov 23:59, unset", UtcSeconds(2026, 11, 25, 23, 59), -1, -1},
        {"25 Nov 23:59, left from last year", UtcSeconds(2026, 11, 25, 23, 59), 1764547199, -1},
        {"26 Nov 00:00:00 exactly: not strictly inside", friday.start, -1, -1},
        {"26 Nov 10:00, unset", UtcSeconds(2026, 11, 26, 10), -1, end},
        {"28 Nov, running", UtcSeconds(2026, 11, 28), end, end},
        {"30 Nov 23:59:59 exactly, running: kept", friday.end, end, end},
        {"1 Dec 00:00, running", UtcSeconds(2026, 12, 1), end, -1},
        {"March, unset", UtcSeconds(2026, 3, 1, 12), -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(offers::SeasonalEnd(c.now, c.saved, friday), c.expected) << c.when;
}

TEST(OfferDates, TheSeasonalSaleRunsItsOwnHoursInsideThePeriodAndStartsAgainAfterItEnded) {
    const Period halloween = offers::HalloweenPeriod(2026);
    const std::int64_t oct21 = UtcSeconds(2026, 10, 21, 10);
    // 48 hours are 172800 seconds, so this end falls on 23 October at 10:00.
    const auto in48h = static_cast<std::int32_t>(oct21 + 48 * 3600);
    struct Case {
        const char* when;
        std::int64_t now;
        std::int32_t saved;
        std::int32_t expected;
    };
    // Unlike the check above, a new end is counted from now and not taken from the period. Started
    // on 31 October at 23:00, it lands on 2 November at 23:00, and is not cut to the period's end.
    const Case cases[] = {
        {"21 Oct, none running: 48 h from now", oct21, -1, in48h},
        {"21 Oct, running", oct21, in48h, in48h},
        {"31 Oct 23:00, none: may outlast the period", UtcSeconds(2026, 10, 31, 23),
         static_cast<std::int32_t>(-1), static_cast<std::int32_t>(UtcSeconds(2026, 10, 31, 23) + 48 * 3600)},
        {"2 Nov, running", UtcSeconds(2026, 11, 2), in48h, -1},
        {"19 Oct, none", UtcSeconds(2026, 10, 19, 23, 59, 59), -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(offers::SeasonalSaleEnd(c.now, c.saved, halloween, 48), c.expected) << c.when;
}

TEST(OfferDates, TheKingSaleStartsOnlyWhenNoneRuns) {
    // With -1 saved, the end is 1000000 + 86400 = 1086400. A saved 1050000 is returned untouched,
    // although a fresh sale would end later.
    EXPECT_EQ(offers::SaleEnd(1'000'000, -1, 24), 1'000'000 + 24 * 3600);
    EXPECT_EQ(offers::SaleEnd(1'000'000, 1'050'000, 24), 1'050'000);
    EXPECT_EQ(offers::SaleEnd(1'000'000, 0, 24), 0) << "0 is a saved end, not unset";
}

TEST(OfferDates, ShownSecondsRoundHalvesToEven) {
    struct Case {
        float remaining, shown;
    };
    // Only the first row names Case, and the list's type is deduced from it. EXPECT_EQ treats
    // -0.0f and 0.0f as equal, so the sign of the zero is not checked.
    for (const Case c : {Case{2.5f, 2.0f}, {3.5f, 4.0f}, {3.49f, 3.0f}, {0.5f, 0.0f}, {-0.5f, -0.0f}, {59.6f, 60.0f}})
        EXPECT_EQ(offers::ShownSeconds(c.remaining), c.shown) << c.remaining;
}

}  // namespace
