// Threads, pacing, phases and report of a load run (see LoadRun.h).
#include "LoadRun.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "LoadPlayer.h"
#include "LoadStats.h"
#include "ServiceSampler.h"

namespace load {
using nlohmann::json;

namespace {

// Runs a whole load on the calling thread while the players work on io threads, then turns what
// they recorded into a JSON report and a text form of it. Players and main thread share the atomic
// counters of one LoadStats, while fan-out samples go into one slot per io thread and are merged
// only after the join. Order matters: the contexts and their guards exist before the threads
// start, the players are stopped before the guards are dropped, and the threads are joined before
// the samples are read. The percentile helper takes its samples by value in microseconds, sorts
// them and reports milliseconds.
json percentiles(std::vector<std::uint32_t> samples) {
    json out = {{"samples", samples.size()}};
    // With no samples only the count is reported. The percentile keys are left out, which format()
    // shows as "-".
    if (samples.empty()) return out;
    std::sort(samples.begin(), samples.end());
    auto at = [&samples](double q) {
        // Nearest rank, rounded by the added 0.5: for 200 samples p99 is 0.99 * 199 + 0.5 =
        // 197.51, so index 197 of the sorted list.
        const auto i = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
        return static_cast<double>(samples[std::min(i, samples.size() - 1)]) / 1000.0;
    };
    out["p50_ms"] = at(0.50);
    out["p99_ms"] = at(0.99);
    out["p999_ms"] = at(0.999);
    out["max_ms"] = static_cast<double>(samples.back()) / 1000.0;
    return out;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

json LoadRun::run() {
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one
    // thread, which also keeps the modulo below valid.
    const std::size_t threadCount =
        _settings.threads ? _settings.threads : std::max(1u, std::thread::hardware_concurrency());
    LoadStats stats;
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards;
    // Sized once and never resized, as the players keep references to their slot.
    std::vector<ThreadSamples> samples(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        contexts.push_back(std::make_unique<boost::asio::io_context>(1));
        // Without a guard, run() would return at once on a context that has no work yet, and
        // players started later would never be served.
        guards.push_back(boost::asio::make_work_guard(*contexts.back()));
    }
    std::vector<std::thread> threads;
    // Each thread refers to an element of contexts, so the vector must be complete before this
    // loop and unchanged until the join.
    for (auto& io : contexts) threads.emplace_back([&io] { io->run(); });

    std::atomic<std::size_t> connecting{0};
    std::vector<std::shared_ptr<LoadPlayer>> players;
    players.reserve(_settings.players);
    for (std::size_t i = 0; i < _settings.players; ++i) {
        const std::size_t t = i % threadCount;
        // Threads, targets and languages are each dealt out by index: with 4 threads and 2
        // targets, player 5 gets thread 1 and target 1. Both lists must be non-empty, which
        // LoadSettings::parse checks. The callback gives back the player's sign-in slot from its
        // io thread, so the counter is atomic.
        players.push_back(std::make_shared<LoadPlayer>(
            *contexts[t], _settings, _settings.targets[i % _settings.targets.size()],
            _settings.languages[i % _settings.languages.size()], i, stats, samples[t], [&connecting] { --connecting; }));
    }

    const auto log = [this](const std::string& line) {
        if (!_settings.quiet) std::fprintf(stderr, "quizmap-load: %s\n", line.c_str());
    };
    const auto progress = [&stats] {
        return "signed up " + std::to_string(stats.signedUp) + ", connected " + std::to_string(stats.connected) +
               ", waiting " + std::to_string(stats.waiting) + ", seated " + std::to_string(stats.seated) + ", rooms " +
               std::to_string(stats.rooms()) + ", failed " + std::to_string(stats.failed) + ", refused " +
               std::to_string(stats.refused);
    };

    // Ramp: start players at connect-rate, with at most max-connecting signing in.
    const auto rampStart = Clock::now();
    const auto rampDeadline = rampStart + std::chrono::seconds(_settings.rampTimeoutS);
    std::size_t started = 0;
    auto lastLog = rampStart;
    while (Clock::now() < rampDeadline && stats.seated < _settings.players) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - rampStart).count();
        // The + 1 lets the first player start immediately. At 1000 per second, 5 ms into the ramp
        // allows 6 players in total. The budget follows elapsed time, so a late wake-up is caught
        // up in the next pass.
        const auto allowed = std::min<std::size_t>(_settings.players,
                                                   static_cast<std::size_t>(elapsed * double(_settings.connectRate)) + 1);
        while (started < allowed && connecting < _settings.maxConnecting) {
            // Counted before start(), since the matching decrement runs on an io thread and could
            // otherwise come first and wrap the unsigned counter.
            ++connecting;
            players[started++]->start();
        }
        if (Clock::now() - lastLog > std::chrono::seconds(2)) {
            lastLog = Clock::now();
            log("ramp: " + progress());
        }
        sleepMs(5);
    }
    const double rampSeconds = std::chrono::duration<double>(Clock::now() - rampStart).count();
    log("ramp done in " + std::to_string(rampSeconds) + " s: " + progress());

    // Steady window.
    const auto before = ServiceSampler::sample(_settings.servicePids);
    // The failure counters run for the whole run, so these values are subtracted later to leave
    // the ramp's share out of steady_failed and steady_refused.
    const std::uint64_t failedBefore = stats.failed;
    const std::uint64_t refusedBefore = stats.refused;
    const auto steadyStart = Clock::now();
    stats.steadyFromUs = nowUs();
    // Ten sleeps of 100 ms per second, with a progress line about every two seconds. Sleeps
    // overrun a little, so rates are divided by the measured steadySeconds and not by the
    // configured duration.
    for (std::size_t s = 0; s < _settings.durationS * 10; ++s) {
        sleepMs(100);
        if (s % 20 == 19) log("steady: " + progress());
    }
    stats.steadyToUs = nowUs();
    const double steadySeconds = std::chrono::duration<double>(Clock::now() - steadyStart).count();
    const auto after = ServiceSampler::sample(_settings.servicePids);
    // Taken before the players are stopped, so the report and the CPU per player refer to the
    // window itself.
    const std::uint64_t seatedAtEnd = stats.seated;
    sleepMs(1000);  // events of the window's last writes

    // Stop: close every player, then let the threads finish.
    stats.stopping = true;
    for (auto& player : players) player->stop();
    // From here a context's run() returns as soon as its last player has no pending work left.
    for (auto& guard : guards) guard.reset();
    const auto stopDeadline = Clock::now() + std::chrono::seconds(5);
    // stopped() turns true once a context's run() has run out of work. The wait is capped at 5
    // seconds so that a connection slow to close can't hold up the run.
    while (Clock::now() < stopDeadline &&
           std::any_of(contexts.begin(), contexts.end(), [](const auto& io) { return !io->stopped(); })) {
        sleepMs(10);
    }
    // Forces out any context still busy after the wait, as the joins would otherwise block on it.
    for (auto& io : contexts) io->stop();
    for (auto& thread : threads) thread.join();
    // The players' sockets and timers belong to the contexts, so they are released while the
    // contexts still exist.
    players.clear();

    ThreadSamples all;
    for (auto& s : samples) {
        all.ackToEvent.insert(all.ackToEvent.end(), s.ackToEvent.begin(), s.ackToEvent.end());
        all.sendToEvent.insert(all.sendToEvent.end(), s.sendToEvent.begin(), s.sendToEvent.end());
    }
    // Seconds from the first matchmaking entry to the last room: 2,000,000 to 6,000,000 us is 4 s,
    // so 40 rooms give 10 per second. It stays 0 when no room came, and the rate is then reported
    // as 0.
    const double roomSpan =
        stats.lastRoomUs > stats.firstEntryUs ? double(stats.lastRoomUs - stats.firstEntryUs) / 1e6 : 0.0;
    json report = {
        {"settings",
         {{"players", _settings.players},
          {"targets", _settings.targets.size()},
          {"languages", _settings.languages},
          {"think_ms", _settings.thinkMs},
          {"think_jitter_ms", _settings.thinkJitterMs},
          {"question_ms", _settings.questionMs},
          {"duration_s", _settings.durationS},
          {"threads", threadCount}}},
        {"ramp_s", rampSeconds},
        {"signed_up", stats.signedUp.load()},
        {"connected", stats.connected.load()},
        {"seated", seatedAtEnd},
        {"forced", stats.forced.load()},
        {"rooms_formed", stats.rooms()},
        {"rooms_per_s", roomSpan > 0 ? double(stats.rooms()) / roomSpan : 0.0},
        {"steady_s", steadySeconds},
        {"answers_sent", stats.answersSent.load()},
        {"answer_events", stats.events.load()},
        {"writes_acked", stats.writesAcked.load()},
        {"steady_writes_per_s", steadySeconds > 0 ? double(stats.steadyWritesAcked) / steadySeconds : 0.0},
        {"fanout_ack_to_event", percentiles(std::move(all.ackToEvent))},
        {"fanout_send_to_event", percentiles(std::move(all.sendToEvent))},
        {"failed", stats.failed.load()},
        {"refused", stats.refused.load()},
        {"steady_failed", failedBefore <= stats.failed ? stats.failed - failedBefore : 0},
        {"steady_refused", refusedBefore <= stats.refused ? stats.refused - refusedBefore : 0},
    };
    json errors = json::array();
    for (const auto& [what, count] : stats.errors()) errors.push_back({{"error", what}, {"count", count}});
    report["errors"] = errors;
    json services = json::array();
    // The two samplings got the same process list, so entries are paired by position.
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        // A process must be readable at both ends of the window, because CPU use is a difference
        // of the two.
        if (!before[i].ok || !after[i].ok) {
            services.push_back({{"pid", before[i].pid}, {"readable", false}});
            continue;
        }
        // CPU seconds per elapsed second, i.e. cores: 15 CPU seconds over 10 s is 1.5 cores, and
        // with 3000 seated players 0.5 per 1000.
        const double cpu = steadySeconds > 0 ? (after[i].cpuSeconds - before[i].cpuSeconds) / steadySeconds : 0.0;
        services.push_back({{"pid", after[i].pid},
                            {"cpu_cores", cpu},
                            {"cpu_per_1000_players", seatedAtEnd ? cpu * 1000.0 / double(seatedAtEnd) : 0.0},
                            {"rss_mb", double(after[i].rssKb) / 1024.0},
                            {"threads", after[i].threads}});
    }
    report["services"] = services;
    return report;
}

// Expects the keys run() writes, so a key renamed there must be renamed here too.
std::string LoadRun::format(const json& r) {
    std::ostringstream out;
    const auto ms = [](const json& p, const char* key) {
        return p.contains(key) ? std::to_string(p[key].get<double>()) : std::string("-");
    };
    const json& fan = r["fanout_ack_to_event"];
    const json& fanSend = r["fanout_send_to_event"];
    out << "players " << r["settings"]["players"] << " on " << r["settings"]["targets"] << " target(s), "
        << r["settings"]["threads"] << " io threads\n";
    out << "ramp " << r["ramp_s"].get<double>() << " s: signed up " << r["signed_up"] << ", connected "
        << r["connected"] << ", seated " << r["seated"] << ", forced " << r["forced"] << "\n";
    out << "rooms formed " << r["rooms_formed"] << " (" << r["rooms_per_s"].get<double>() << " per s)\n";
    out << "steady " << r["steady_s"].get<double>() << " s: acknowledged writes " << r["steady_writes_per_s"].get<double>()
        << " per s\n";
    out << "fan-out ack->event (ms): p50 " << ms(fan, "p50_ms") << " p99 " << ms(fan, "p99_ms") << " p99.9 "
        << ms(fan, "p999_ms") << " max " << ms(fan, "max_ms") << " (" << fan["samples"] << " samples)\n";
    out << "fan-out send->event (ms): p50 " << ms(fanSend, "p50_ms") << " p99 " << ms(fanSend, "p99_ms") << " p99.9 "
        << ms(fanSend, "p999_ms") << "\n";
    out << "failed " << r["failed"] << ", refused " << r["refused"] << "\n";
    for (const auto& e : r["errors"]) out << "  " << e["count"] << " x " << e["error"].get<std::string>() << "\n";
    for (const auto& s : r["services"]) {
        // Only the entries of unreadable processes carry this key, so its absence means the
        // figures are there.
        if (!s.value("readable", true)) {
            out << "service " << s["pid"] << ": not readable\n";
            continue;
        }
        out << "service " << s["pid"] << ": cpu " << s["cpu_cores"].get<double>() << " cores ("
            << s["cpu_per_1000_players"].get<double>() << " per 1000 players), rss " << s["rss_mb"].get<double>()
            << " MB, " << s["threads"] << " threads\n";
    }
    return out.str();
}

}  // namespace load
