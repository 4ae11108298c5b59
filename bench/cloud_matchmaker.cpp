// Rooms formed per second by the matchmaking service: 1,000 players wait in
// one language (cards and entries written before the service starts); the
// figure is the time from the service's start until every entry has been
// consumed, i.e. all 200 rooms are written and their seats named.
// The database runs in this process (CloudServer, journal fsync off) on a
// free loopback port; the service is the real Matchmaker, a client of it
// with the service credential.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/client/DatabaseClient.h"
#include "cloud/matchmaker/Matchmaker.h"
#include "cloud/server/CloudServer.h"
#include "cloud/server/ServerSettings.h"

namespace {

using nlohmann::json;

// Each iteration builds its own data folder, server, admin client and matchmaker, so no entries
// are left over from the iteration before. The setup up to the first ResumeTiming is not timed.
void BM_RoomsFormed1000Waiting(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const auto dir = std::filesystem::temp_directory_path() / ("quizmap-mm-bench-" + std::to_string(std::random_device{}()));
        cloud::ServerSettings settings;
        // Port 0 lets the system pick a free port, so the real one is known only after start() and
        // is read from server.port() for the URL.
        settings.port = 0;
        settings.dataDir = dir.string();
        settings.journalFsync = false;
        cloud::CloudServer server(settings);
        std::string error;
        if (!server.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/.ws?v=5&ns=quizmap";
        cloud::client::ClientOptions options;
        options.url = url;
        auto admin = cloud::client::DatabaseClient::Create(options);
        admin->SetAuthToken(server.adminToken());
        admin->Connect();
        json seed = json::object();
        for (int i = 0; i < players; ++i) {
            const std::string uid = "p" + std::to_string(i);
            // Keys of the seed object are paths below the root, so a single UpdateChildren writes
            // all cards and entries. Player 12 gets Users/p12/public_info with avatar_index 2, and
            // match/en_US/p12.
            seed["Users/" + uid + "/public_info"] = {{"fb_id", ""}, {"extra_try", false}, {"Frame", ""},
                                                    {"useTicket", false}, {"user_photo", ""}, {"avatar_index", i % 10}};
            seed["match/en_US/" + uid] = 1;
        }
        std::mutex mutex;
        std::condition_variable changed;
        // Both flags are set in client callbacks and read by the waits below, always under the
        // mutex.
        bool seeded = false;
        bool empty = false;
        admin->Root().UpdateChildren(seed, [&](const cloud::client::DatabaseError&) {
            std::lock_guard lock(mutex);
            seeded = true;
            changed.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            // The listener is added only after this write is answered. Otherwise its first
            // snapshot could show no entries and set empty before the matchmaker has started.
            changed.wait(lock, [&] { return seeded; });
        }
        auto listener = admin->Ref("match/en_US").AddValueListener([&](const cloud::client::DataSnapshot& s) {
            std::lock_guard lock(mutex);
            empty = !s.HasChildren();
            changed.notify_all();
        });
        cloud::matchmaker::MatchmakerOptions mm;
        mm.url = url;
        mm.serviceToken = server.adminToken();
        mm.poolDir = std::string(QUIZMAP_ASSETS_DIR) + "/questions/online";
        mm.languages = {"en_US"};
        mm.log = [](std::string_view) {};
        cloud::matchmaker::Matchmaker matchmaker(mm);
        state.ResumeTiming();

        // Taken just before Start, so the service's own start-up counts in rooms_per_s.
        const auto started = std::chrono::steady_clock::now();
        if (!matchmaker.Start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        {
            std::unique_lock lock(mutex);
            // wait_for returns the last value of the predicate, so it is false only if entries are
            // still there when the time is up.
            if (!changed.wait_for(lock, std::chrono::seconds(120), [&] { return empty; })) {
                state.SkipWithError("the entries were not all consumed within 120 s");
                return;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        const auto stats = matchmaker.GetStats();
        // Counters are assigned, not added up, so the report shows the figures of the last
        // iteration.
        state.counters["rooms"] = static_cast<double>(stats.roomsFormed);
        state.counters["rooms_per_s"] = static_cast<double>(stats.roomsFormed) / seconds;
        // The listener's callback refers to locals of this iteration, so it goes first. The
        // matchmaker and the admin client are clients of the server and are ended before it.
        listener.Remove();
        matchmaker.Stop();
        admin.reset();
        server.stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        state.ResumeTiming();
    }
}
// The benchmark thread mostly sleeps while other threads work, so wall time is reported instead of
// its CPU time.
BENCHMARK(BM_RoomsFormed1000Waiting)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
