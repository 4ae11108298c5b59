// ServerClock: the game's estimate of the cloud server's clock.
//
// Owned by FireBaseController; fed by the clock probe of FireBaseCore (a
// "Timestamp" write whose server time is read back) and read by everything
// that times a match or stores a deadline. The probe measures a round trip
// on the device's wall clock (engine::Clock) and keeps one-way delay
// samples:
//   - the first sample is always accepted and entered twice, so it weighs
//     double in the mean from then on;
//   - a later sample whose half round trip exceeds 1 s is rejected and
//     changes nothing;
//   - the server date is the server's write time plus the mean of the
//     samples; the local clock at that moment is the offset the readers
//     advance from.
// The probe's completions arrive on a worker thread: a new estimate is
// computed first and then published as a whole under the lock, so a reader
// never sees half an update. Every member is thread-safe.
//
// Before any sample is accepted the clock answers the device's own UTC
// clock (IsLoaded() tells the two apart). It does no networking itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace online {

class ServerClock {
public:
    using Date = std::chrono::system_clock::time_point;

    // What a probe produced: the device clock (whole seconds, as written in
    // "date") and the server's write time (milliseconds, "created").
    struct Probe {
        std::int64_t localSeconds = 0;
        std::int64_t serverMilliseconds = 0;
    };

    enum class Outcome { Accepted, Rejected };

    // Enters a probe read back at `localNowMilliseconds` (device clock).
    // Rejected leaves every value unchanged.
    Outcome AddProbe(const Probe& probe, std::int64_t localNowMilliseconds);

    // Seconds since midnight of the server's UTC day, with fractions; not
    // wrapped at midnight (it grows past 86 400 until the next sync).
    [[nodiscard]] double SecondsOfDay(std::int64_t localNowMilliseconds) const;
    // A server time stored in the tree (milliseconds since 1970) as seconds
    // of the day on the same count as `clockSeconds` (a SecondsOfDay value):
    // the time of day moved by whole days to lie within 12 h of the clock,
    // so that a time just after midnight read by a clock still counting
    // past 86 400 (or the reverse, after a sync past midnight) stays close.
    [[nodiscard]] static double OnClockDay(double milliseconds, double clockSeconds);
    // The server's current date and time (UTC).
    [[nodiscard]] Date Now(std::int64_t localNowMilliseconds) const;
    // At least one sample was accepted.
    [[nodiscard]] bool IsLoaded() const;
    // The accepted one-way delay samples in milliseconds, in order.
    [[nodiscard]] std::vector<double> Samples() const;

    // Tests and tools: the server's date is `serverDate` at the device time
    // `localNowMilliseconds`; marks the clock loaded, keeps no samples.
    void Set(Date serverDate, std::int64_t localNowMilliseconds);
    // Forgets every sample and the estimate.
    void Reset();

private:
    struct Estimate {
        double serverTime = 0.0;      // seconds of the server's day at the sync
        Date serverDate{};            // UTC date at the sync
        std::int64_t offsetTimeMs = 0;  // device clock at the sync
        bool loaded = false;
    };

    static Estimate MakeEstimate(Date serverDate, std::int64_t localNowMilliseconds);
    static double MeanOf(const std::vector<double>& samples);

    mutable std::mutex _mutex;
    std::vector<double> _serverMS;
    Estimate _estimate;
};

}  // namespace online
