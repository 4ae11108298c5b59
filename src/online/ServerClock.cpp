// ServerClock: sample rules and the published estimate (see ServerClock.h).
#include "online/ServerClock.h"

#include <cmath>

#include <numeric>

namespace online {

namespace {

// Compared with half the round trip and only when larger, so a round trip of exactly 2000 ms still
// passes.
constexpr double kMaxHalfRoundTripMs = 1000.0;
constexpr std::int64_t kMsPerDay = 86'400'000;

// Whole milliseconds plus a fraction, without passing the large part
// through a double.
ServerClock::Date DateFromMilliseconds(std::int64_t wholeMs, double extraMs) {
    return ServerClock::Date{std::chrono::milliseconds(wholeMs)} +
           std::chrono::duration_cast<ServerClock::Date::duration>(std::chrono::duration<double, std::milli>(extraMs));
}

double SecondsOfDayOf(ServerClock::Date date) {
    // Flooring rounds towards the past, so a date before 1970 also gives a time of day from 0 up
    // to 86400.
    const auto ofDay = date - std::chrono::floor<std::chrono::days>(date);
    return std::chrono::duration<double>(ofDay).count();
}

}  // namespace

ServerClock::Outcome ServerClock::AddProbe(const Probe& probe, std::int64_t localNowMilliseconds) {
    // The probe's seconds become milliseconds first: sent at 100 s and read back at 100400 ms
    // gives 400, a sample of 200.
    const double roundTripMs = static_cast<double>(localNowMilliseconds - probe.localSeconds * 1000);
    const double sample = roundTripMs / 2.0;
    std::lock_guard lock(_mutex);
    if (_serverMS.empty()) {
        // With a first sample of 200 entered twice, a later 500 moves the mean to 300 instead of
        // 350.
        _serverMS.push_back(sample);
        _serverMS.push_back(sample);
    } else if (sample > kMaxHalfRoundTripMs) {
        return Outcome::Rejected;
    } else {
        _serverMS.push_back(sample);
    }
    // Runs under the lock already held; the mutex is not recursive, so MakeEstimate and MeanOf
    // must not lock it.
    _estimate = MakeEstimate(DateFromMilliseconds(probe.serverMilliseconds, MeanOf(_serverMS)), localNowMilliseconds);
    return Outcome::Accepted;
}

double ServerClock::OnClockDay(double milliseconds, double clockSeconds) {
    constexpr double kDay = 86400.0;
    double seconds = std::fmod(milliseconds / 1000.0, kDay);
    // fmod keeps the sign of its dividend, so a time before 1970 needs one day added.
    if (seconds < 0.0) seconds += kDay;
    // With the clock at 86410, a stored time of 5 s becomes 86405; with the clock at 10, 86390
    // becomes -10.
    return seconds + kDay * std::round((clockSeconds - seconds) / kDay);
}

double ServerClock::SecondsOfDay(std::int64_t localNowMilliseconds) const {
    std::lock_guard lock(_mutex);
    if (!_estimate.loaded) {
        // The second modulo keeps the result in range for negative input: -1000 ms gives 86399000.
        const std::int64_t ofDay = ((localNowMilliseconds % kMsPerDay) + kMsPerDay) % kMsPerDay;
        return static_cast<double>(ofDay) / 1000.0;
    }
    return _estimate.serverTime + static_cast<double>(localNowMilliseconds - _estimate.offsetTimeMs) / 1000.0;
}

ServerClock::Date ServerClock::Now(std::int64_t localNowMilliseconds) const {
    std::lock_guard lock(_mutex);
    if (!_estimate.loaded) return Date{std::chrono::milliseconds(localNowMilliseconds)};
    return _estimate.serverDate + std::chrono::milliseconds(localNowMilliseconds - _estimate.offsetTimeMs);
}

bool ServerClock::IsLoaded() const {
    std::lock_guard lock(_mutex);
    return _estimate.loaded;
}

std::vector<double> ServerClock::Samples() const {
    std::lock_guard lock(_mutex);
    return _serverMS;
}

void ServerClock::Set(Date serverDate, std::int64_t localNowMilliseconds) {
    // _serverMS is left as it is, so the next probe counts as the first only if no sample was
    // held.
    const Estimate estimate = MakeEstimate(serverDate, localNowMilliseconds);
    std::lock_guard lock(_mutex);
    _estimate = estimate;
}

void ServerClock::Reset() {
    std::lock_guard lock(_mutex);
    // With the list empty, the next probe is accepted whatever its delay.
    _serverMS.clear();
    _estimate = Estimate{};
}

ServerClock::Estimate ServerClock::MakeEstimate(Date serverDate, std::int64_t localNowMilliseconds) {
    Estimate estimate;
    estimate.serverDate = serverDate;
    estimate.serverTime = SecondsOfDayOf(serverDate);
    estimate.offsetTimeMs = localNowMilliseconds;
    estimate.loaded = true;
    return estimate;
}

double ServerClock::MeanOf(const std::vector<double>& samples) {
    // Without this, an empty list would divide zero by zero and give NaN.
    if (samples.empty()) return 0.0;
    return std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
}

}  // namespace online
