// Write throughput of quizmap-cloud while snapshots of a large tree are
// taken, measured against the real executable:
//   BM_WritesDuringSnapshots/E/F  acknowledged writes per second through one
//       connection (64 pipelined, random leaves) into a tree of 2 million
//       leaves (20,000 objects of 100), with a snapshot every E journal
//       records (0: never), journal fsync on (F=1) or off. Counters: snapshots written and skipped during
//       the run, p99 of the time a window of 64 writes waited for its acks,
//       the server's resident memory at the end.
// The data folder starts from a snapshot file made with the store's own
// journal code, so loading the tree costs no network writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cloud/server/Journal.h"
#include "cloud/server/ServerLog.h"

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// 20,000 objects g0 to g19999 with leaves f0 to f99 make 2,000,000 leaves. The write loop draws
// its paths from the same two constants, so it replaces existing leaves and the tree keeps its
// size.
constexpr int kObjects = 20000;
constexpr int kLeaves = 100;

// A data folder whose snapshot holds the 2-million-leaf tree.
std::filesystem::path makeDataDir() {
    const auto dir = std::filesystem::temp_directory_path() / ("quizmap-bench-snap-" + std::to_string(std::random_device{}()));
    cloud::Node games;
    for (int g = 0; g < kObjects; ++g) {
        cloud::Node object;
        for (int f = 0; f < kLeaves; ++f) object.set(cloud::Path({"f" + std::to_string(f)}), cloud::Node::number(f + g));
        // The finished object is moved in, which spares a copy of its 100 leaves.
        games.set(cloud::Path({"g" + std::to_string(g)}), std::move(object));
    }
    cloud::Node tree;
    tree.set(cloud::Path({"games"}), std::move(games));
    cloud::ServerLog log([](std::string_view) {});
    cloud::Journal journal(dir.string(), false, log);
    cloud::Node empty;
    std::string error;
    // An empty path is the failure signal, which the benchmark checks with dir.empty() before it
    // starts a server.
    if (!journal.recover(empty, error)) return {};
    journal.start(nullptr);
    journal.snapshot(std::move(tree));
    // The journal is stopped before the folder is handed back, because the server process then
    // opens the same folder.
    journal.stop();
    return dir;
}

// Runs the service as a child process with its stderr on a pipe. The constructor reads the log
// until it finds the port, then leaves the pipe to a thread that counts snapshot events. If port
// is still 0 after construction, the service did not start.
class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& dataDir, std::int64_t snapshotEvery, bool fsync) : dir(dataDir) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            const std::string d = dir.string();
            // An interval of 0 becomes one billion records, which a run of 2000 × 64 = 128,000
            // writes does not reach.
            const std::string every = std::to_string(snapshotEvery > 0 ? snapshotEvery : 1000000000);
            // QUIZMAP_BENCH_CLOUD_BIN measures another build of the service (before and after a change).
            const char* bin = std::getenv("QUIZMAP_BENCH_CLOUD_BIN") ? std::getenv("QUIZMAP_BENCH_CLOUD_BIN") : QUIZMAP_CLOUD_BIN;
            ::execl(bin, bin, "--listen", "127.0.0.1:0", "--data-dir", d.c_str(),
                    "--journal-fsync", fsync ? "true" : "false", "--snapshot-every", every.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Log text is collected across reads, because one read may end in the middle of a line.
        std::string text;
        char buf[512];
        while (port == 0) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            // The read returns 0 once the child has exited, for example after a failed exec. This
            // works only because the parent closed its own copy of the write end above.
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            const auto at = text.find(" port=");
            if (text.find("event=listening") != std::string::npos && at != std::string::npos) {
                // The searched text " port=" is six characters long, so at + 6 is the first digit,
                // and stoi stops at the first character that is not one.
                port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 6)));
            }
        }
        logFd = fds[0];
        // The pipe must be read for as long as the server lives, since a full pipe would block the
        // server in its log writes.
        _drain = std::thread([this] {
            char sink[4096];
            // Holds the unfinished tail of the last read, so that an event name split over two
            // reads is still counted, and counted once.
            std::string carry;
            ssize_t n = 0;
            while ((n = ::read(logFd, sink, sizeof sink)) > 0) {
                carry.append(sink, static_cast<std::size_t>(n));
                std::size_t eol = 0;
                while ((eol = carry.find('\n')) != std::string::npos) {
                    const std::string line = carry.substr(0, eol);
                    carry.erase(0, eol + 1);
                    if (line.find("event=snapshot_written") != std::string::npos) ++snapshots;
                    if (line.find("event=snapshot_skipped") != std::string::npos) ++skipped;
                }
            }
        });
        std::ifstream(dir / "dev-token") >> token;
    }
    ~ServerProcess() {
        // The check matters because pid stays -1 if the pipe or the fork fails, and kill with -1
        // would signal every process the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        // The child's exit closes the write end, which ends the thread's read loop and lets join
        // return. The descriptor is closed last because that thread reads from it.
        if (_drain.joinable()) _drain.join();
        if (logFd >= 0) ::close(logFd);
    }

    std::filesystem::path dir;
    pid_t pid = -1;
    int logFd = -1;
    std::uint16_t port = 0;
    std::string token;
    long rssMb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "VmRSS:") {
                status >> value;
                // The kernel gives VmRSS in kB, so 204800 becomes 200 MB.
                return value / 1024;
            }
        }
        return 0;
    }
    // Atomic because the drain thread counts while the benchmark thread reads.
    std::atomic<int> snapshots{0};
    std::atomic<int> skipped{0};

private:
    std::thread _drain;
};

std::string request(std::int64_t r, const char* action, const json& body) {
    return json{{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", body}}}}.dump();
}

void BM_WritesDuringSnapshots(benchmark::State& state) {
    const auto dir = makeDataDir();
    if (dir.empty()) {
        state.SkipWithError("cannot write the snapshot");
        return;
    }
    {
        ServerProcess server(dir, state.range(0), state.range(1) != 0);
        if (server.port == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        boost::asio::io_context io;
        websocket::stream<boost::asio::ip::tcp::socket> ws{io};
        ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
        ws.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));
        ws.handshake("127.0.0.1", "/.ws?v=5&ns=bench");
        ws.text(true);
        beast::flat_buffer buffer;
        auto read = [&] {
            // A read appends to the buffer, so the previous message is dropped first.
            buffer.consume(buffer.size());
            ws.read(buffer);
        };
        read();  // hello
        ws.write(boost::asio::buffer(request(1, "gauth", {{"cred", server.token}})));
        // Takes the reply to the login off the socket, so that the loop's reads line up with the
        // acks of its own writes.
        read();
        // A fixed seed gives every configuration the same sequence of leaves.
        std::mt19937 random(7);
        constexpr int window = 64;
        std::int64_t r = 10;
        std::vector<double> windowsMs;
        const int snapshotsBefore = server.snapshots;
        for (auto _ : state) {
            const auto start = Clock::now();
            // All 64 writes are sent before the first ack is read, so the window's time is not 64
            // round trips in a row. Request numbers run from 10 to 73 in the first window and from
            // 74 in the next.
            for (int i = 0; i < window; ++i) {
                const std::string path = "/games/g" + std::to_string(random() % kObjects) + "/f" +
                                         std::to_string(random() % kLeaves);
                ws.write(boost::asio::buffer(request(r + i, "p", {{"p", path}, {"d", r + i}})));
            }
            for (int i = 0; i < window; ++i) read();
            windowsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            r += window;
        }
        state.SetItemsProcessed(state.iterations() * window);
        std::sort(windowsMs.begin(), windowsMs.end());
        // With 2000 sorted windows the index is 2000 × 99 / 100 = 1980. The integer division keeps
        // it below the size for any count above zero.
        state.counters["window_p99_ms"] = windowsMs.empty() ? 0 : windowsMs[windowsMs.size() * 99 / 100];
        state.counters["snapshots"] = server.snapshots - snapshotsBefore;
        state.counters["skipped"] = static_cast<double>(server.skipped);
        state.counters["server_rss_mb"] = static_cast<double>(server.rssMb());
        state.SetLabel(std::string(state.range(1) ? "fsync, " : "no fsync, ") +
                       (state.range(0) > 0 ? "snapshot every " + std::to_string(state.range(0)) + " records"
                                           : "no snapshots"));
    }
    // The server's scope has ended here, so the process has exited before its folder is deleted.
    std::filesystem::remove_all(dir);
}
// Args are the snapshot interval and fsync. The fixed iteration count gives all four cases the
// same number of writes, so an interval of 20,000 records is passed about six times in each run
// that uses it.
BENCHMARK(BM_WritesDuringSnapshots)->Args({0, 1})->Args({20000, 1})->Args({0, 0})->Args({20000, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
