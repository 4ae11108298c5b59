// quizmap-cloud under attack, against the real executable: for each way one
// client could stall or bloat the service, a canary client's latency while
// the attack runs and the server's memory before and after it.
//   BM_Attack/<name>  counters: canary_p99_ms, canary_max_ms, canary_failed,
//                     rss_idle_mb, rss_end_mb (1.5 s after the attack's
//                     connections are gone), detail (attack specific)
// Attacks: stuck_log (standard error never read, 1,000 connections),
// silent_sockets (1,500 sockets that never upgrade, from 8 addresses),
// huge_unauth (14 messages of 14 MB before auth), huge_writes (12 legal
// 4 MB writes with the development token from 4 connections), pipelined (put/get
// pipelined as fast as the socket takes them for 3 s), stalled_readers (30
// clients asking for 60 MB each, never reading), tagged_listens (5,000 query
// listens on a 5 KB node, then small writes to it).
// Attack traffic comes from 127.0.0.2-9, the canary from 127.0.0.1, so the
// per-address cap does not shield the canary. Bounded: each attack stops by
// itself within a few seconds.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using tcp = boost::asio::ip::tcp;

// Runs one service process for the life of the object. The constructor forks it, waits for its
// listening line to learn the port and then reads its token; the destructor stops it and deletes
// its data folder. A port still 0 after construction means no listening line arrived.
class ServerProcess {
public:
    explicit ServerProcess(bool drainLog) {
        // The random number keeps runs apart, because the destructor removes this whole folder.
        dir = std::filesystem::temp_directory_path() / ("quizmap-attack-" + std::to_string(std::random_device{}()));
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            // A named string, so that the pointer passed to execl stays valid for the call.
            const std::string d = dir.string();
            // QUIZMAP_CLOUD_BIN in the environment measures another build (a baseline).
            const char* env = std::getenv("QUIZMAP_CLOUD_BIN");
            const char* bin = env && *env ? env : QUIZMAP_CLOUD_BIN;
            ::execl(bin, bin, "--listen", "127.0.0.1:0", "--data-dir", d.c_str(),
                    "--journal-fsync", "false", "--max-connections", "2000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The service picks its own free port (it is started with port 0), so the log is the only
        // place to learn it. Text is gathered across reads because a line may arrive in pieces.
        // The loop also ends when read returns 0, which happens once the child has exited and no
        // write end is left; that is why the parent closes its own copy first.
        std::string text;
        char buf[512];
        while (port == 0) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            const auto at = text.find(" port=");
            if (text.find("event=listening") != std::string::npos && at != std::string::npos) {
                // " port=" has 6 characters, so at + 6 is the first digit, and stoi stops at the
                // first character that is not one.
                port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 6)));
            }
        }
        logFd = fds[0];
        // Without the drain thread the pipe is never read again after the listening line, so it
        // fills up as the service goes on logging. With it, the thread reads until end of file,
        // which comes when the service has exited.
        if (drainLog) {
            _drain = std::thread([fd = logFd] {
                char sink[4096];
                while (::read(fd, sink, sizeof sink) > 0) {
                }
            });
        }
        // Read only after the wait for the listening line, when the service has had its chance to
        // write the file. The token stays empty if there is no such file.
        std::ifstream(dir / "dev-token") >> token;
    }
    ~ServerProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // Waits up to 500 x 20 ms = 10 s for a clean exit before SIGKILL. waitpid with WNOHANG
            // returns 0 while the child still runs and its pid once it is reaped; setting pid to
            // -1 then skips the kill below.
            for (int i = 0; i < 500; ++i) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        if (logFd >= 0) ::close(logFd);
        if (_drain.joinable()) _drain.join();
        std::filesystem::remove_all(dir);
    }
    // Resident memory in MB, scanned word by word from the kernel's status file. VmRSS is given in
    // kB, so 51200 becomes 50.0. Gives 0 when the process or the entry is not there.
    double rssMb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "VmRSS:") {
                status >> value;
                return static_cast<double>(value) / 1024.0;
            }
        }
        return 0;
    }

    std::filesystem::path dir;
    // Positive only while there is a child to signal and reap. The check for that matters, since
    // kill with -1 would signal every process the user may signal.
    pid_t pid = -1;
    int logFd = -1;
    std::uint16_t port = 0;
    std::string token;

private:
    std::thread _drain;
};

// Builds one request frame: r is the number that the reply carries back, a the action and b its
// body. Client::await matches replies on r, so numbers must not repeat among the open requests of
// a connection.
std::string request(std::int64_t r, const char* action, const json& body) {
    return json{{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", body}}}}.dump();
}

std::string attackAddress(int i) { return "127.0.0." + std::to_string(2 + i % 8); }

// A blocking WebSocket client; `from` picks the local address.
struct Client {
    // Declared before ws, which is built on it and must be destroyed first.
    boost::asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    // Connects, upgrades and, given a token, signs in; connection and handshake errors throw. The
    // socket has to be opened and bound before connect for the local address to take effect, and
    // port 0 lets the system choose one. Sign-in uses request number 1, so callers start at 2 or
    // higher.
    Client(std::uint16_t port, const std::string& token, const std::string& from = "127.0.0.1") {
        ws.next_layer().open(tcp::v4());
        ws.next_layer().bind({boost::asio::ip::make_address(from), 0});
        ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
        ws.next_layer().set_option(tcp::no_delay(true));
        // 512 MB, well above Beast's default limit, so that large replies do not end the
        // connection on this side.
        ws.read_message_max(512u << 20);
        ws.handshake("127.0.0.1", "/.ws?v=5&ns=attack");
        ws.text(true);
        read();  // hello
        if (!token.empty()) {
            send(request(1, "gauth", {{"cred", token}}));
            read();
        }
    }
    // Write errors are dropped here; a broken connection shows up as an empty string from the next
    // read.
    void send(const std::string& text) {
        beast::error_code ec;
        ws.write(boost::asio::buffer(text), ec);
    }
    std::string read() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws.read(buffer, ec);
        return ec ? std::string() : beast::buffers_to_string(buffer.data());
    }
    // The reply to `r` (other frames skipped); empty when the connection ended.
    std::string await(std::int64_t r) {
        for (;;) {
            const std::string frame = read();
            if (frame.empty()) return frame;
            // The character after the number is part of the match, so waiting for 1 does not
            // accept "r":10. Two forms are needed because r may be followed by another field or
            // close its object.
            if (frame.find("\"r\":" + std::to_string(r) + ",") != std::string::npos ||
                frame.find("\"r\":" + std::to_string(r) + "}") != std::string::npos) {
                return frame;
            }
        }
    }
};

// Reads a small node every 5 ms on its own connection and keeps the round
// trips.
class Canary {
public:
    // Writes the node first and waits for the reply, so that the reads have something to fetch.
    // The thread is started in the body, when the members declared after _thread are already
    // initialised, and from then on only that thread uses _client.
    Canary(std::uint16_t port, const std::string& token) : _client(port, token) {
        _client.send(request(2, "p", {{"p", "/canary"}, {"d", 1}}));
        _client.await(2);
        _thread = std::thread([this] {
            std::int64_t r = 10;
            while (!_stop) {
                const auto sent = Clock::now();
                _client.send(request(++r, "g", {{"p", "/canary"}, {"q", json::object()}}));
                // An empty reply means the connection ended. The loop stops there, so _failed is
                // at most 1 and the lost round trip adds no latency.
                if (_client.await(r).empty()) {
                    ++_failed;
                    break;
                }
                _latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~Canary() { stop(); }
    // May be called repeatedly: the join happens once. The destructor needs it too, since
    // destroying a running std::thread terminates the program.
    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    // Ends the measurement first, because _latenciesMs has no lock and may be read only after the
    // thread is joined. The index is rounded down: with 200 samples, 0.99 x 199 = 197.01 picks
    // index 197, and 1.0 picks the last, the maximum. Without samples the result is 0.
    double percentile(double p) {
        stop();
        if (_latenciesMs.empty()) return 0;
        auto v = _latenciesMs;
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
    }
    int failed() const { return _failed; }

private:
    Client _client;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<int> _failed{0};
    std::vector<double> _latenciesMs;
};

using Attack = double (*)(ServerProcess& server);  // returns the attack's own figure

// Connections come one after another, each closed at the end of its pass. What grows is the
// service's log, which runAttack leaves unread for this case. A refused connection throws and is
// not counted.
double stuckLog(ServerProcess& server) {
    int served = 0;
    for (int i = 0; i < 1000; ++i) {
        try {
            Client c(server.port, server.token, attackAddress(i));
            ++served;
        } catch (const std::exception&) {
        }
    }
    return served;  // connections served
}

double silentSockets(ServerProcess& server) {
    boost::asio::io_context io;
    // Holds the connected sockets open until the function returns; declared after io, so they are
    // destroyed before it.
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    for (int i = 0; i < 1500; ++i) {
        auto s = std::make_unique<tcp::socket>(io);
        boost::system::error_code ec;
        s->open(tcp::v4(), ec);
        s->bind({boost::asio::ip::make_address(attackAddress(i)), 0}, ec);
        s->connect({boost::asio::ip::make_address("127.0.0.1"), server.port}, ec);
        if (!ec) sockets.push_back(std::move(s));
    }
    // A client with a token must still get in while they are all open.
    Client late(server.port, server.token, "127.0.0.1");
    late.send(request(5, "g", {{"p", "/canary"}, {"q", json::object()}}));
    const bool served = !late.await(5).empty();
    // Keeps the idle sockets open for another second while the canary goes on measuring.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return served ? 1 : 0;  // 1: the late client was served
}

double hugeUnauth(ServerProcess& server) {
    // 14 x 1,048,576 characters, built once and only read by the threads, so the client side holds
    // a single copy of the text.
    const std::string big = request(1, "p", {{"p", "/x"}, {"d", std::string(14u << 20, 'x')}});
    std::vector<std::thread> threads;
    std::atomic<int> closed{0};
    for (int i = 0; i < 14; ++i) {
        threads.emplace_back([&, i] {
            try {
                // The empty token skips sign-in, so the big message is the first thing the service
                // receives after the upgrade.
                Client c(server.port, "", attackAddress(i));
                c.send(big);
                // Counts a connection that ends without a reply; one refused or dropped during
                // set-up is counted by the catch.
                if (c.read().empty()) ++closed;
            } catch (const std::exception&) {
                ++closed;
            }
        });
    }
    for (auto& t : threads) t.join();
    return closed;  // attackers closed by the server
}

double hugeWrites(ServerProcess& server) {
    // What the development token may send: large legal writes.
    const std::string big = std::string(4u << 20, 'w');
    std::vector<std::thread> threads;
    std::atomic<int> acked{0};
    for (int i = 0; i < 4; ++i) {
        // i is captured by value because the loop goes on changing it; the other captures outlive
        // the threads, which are joined below.
        threads.emplace_back([&, i] {
            Client c(server.port, server.token, attackAddress(i));
            for (int k = 0; k < 3; ++k) {
                // The appended digit makes the three values for a path differ. Waiting for the
                // reply before the next write keeps at most one write per connection, four in
                // total, under way.
                c.send(request(10 + k, "p", {{"p", "/w/" + std::to_string(i)}, {"d", big + std::to_string(k)}}));
                if (!c.await(10 + k).empty()) ++acked;
            }
        });
    }
    for (auto& t : threads) t.join();
    return acked;  // writes acknowledged
}

double pipelined(ServerProcess& server) {
    Client c(server.port, server.token, attackAddress(0));
    std::atomic<bool> stop{false};
    std::atomic<long> replies{0};
    // Takes replies off the socket while this thread sends, so that the load comes from the
    // requests and not from a full receive buffer.
    std::thread reader([&] {
        while (!c.read().empty()) ++replies;
    });
    const auto end = Clock::now() + std::chrono::seconds(3);
    std::int64_t r = 10;
    double peak = 0;
    while (Clock::now() < end) {
        for (int i = 0; i < 100; ++i) {
            // Puts and gets share the counter, so puts get the odd numbers 11, 13, 15 and so on. r
            // % 100 then yields 50 different children, and a get of /pipe returns about 50 x 100 =
            // 5,000 characters of values once they are written.
            c.send(request(++r, "p", {{"p", "/pipe/" + std::to_string(r % 100)}, {"d", std::string(100, 'p')}}));
            c.send(request(++r, "g", {{"p", "/pipe"}, {"q", json::object()}}));
        }
        // Sampled once per 200 requests, as is the deadline, so the last batch may run past the 3
        // s.
        peak = std::max(peak, server.rssMb());
    }
    beast::error_code ec;
    // Makes the reader's blocked read fail and return empty, which ends its loop; the join below
    // would otherwise wait on an open connection.
    c.ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    c.ws.next_layer().close(ec);
    reader.join();
    return peak;  // peak resident MB during the attack
}

double stalledReaders(ServerProcess& server) {
    {
        Client writer(server.port, server.token);
        // 6 MB, asked for ten times by each of 30 clients: 60 MB per client and 1,800 MB in total
        // if the replies were all held at once.
        writer.send(request(2, "p", {{"p", "/big"}, {"d", std::string(6u << 20, 'b')}}));
        writer.await(2);
    }
    // Pointers, because a Client cannot be moved; they keep the connections open, with replies
    // unread, until the function returns.
    std::vector<std::unique_ptr<Client>> stalled;
    double peak = 0;
    for (int i = 0; i < 30; ++i) {
        try {
            stalled.push_back(std::make_unique<Client>(server.port, server.token, attackAddress(i)));
            for (int k = 0; k < 10; ++k) stalled.back()->send(request(10 + k, "g", {{"p", "/big"}, {"q", json::object()}}));
        } catch (const std::exception&) {
        }
        peak = std::max(peak, server.rssMb());
    }
    // Samples for two more seconds, since memory may go on growing after the last request is sent.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, server.rssMb());
    }
    return peak;  // peak resident MB during the attack
}

double taggedListens(ServerProcess& server) {
    Client attacker(server.port, server.token, attackAddress(0));
    attacker.send(request(2, "p", {{"p", "/hot"}, {"d", {{"blob", std::string(5000, 'h')}}}}));
    attacker.await(2);
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        // Limit and tag both change with i, so these are 5,000 different queries on one node
        // rather than repeats of a single listen.
        attacker.send(request(10 + i, "q", {{"p", "/hot"}, {"q", {{"l", i + 1}}}, {"t", i + 1}, {"h", ""}}));
    }
    for (int i = 0; i < 5000; ++i) {
        // await discards frames with other numbers, so this loop relies on replies arriving in the
        // order of the requests.
        const std::string reply = attacker.await(10 + i);
        if (reply.find("\"s\":\"ok\"") != std::string::npos) ++accepted;
    }
    // Small writes to the node; the attacker reads what they push.
    std::thread reader([&] {
        while (!attacker.read().empty()) {
        }
    });
    Client writer(server.port, server.token);
    for (int w = 0; w < 50; ++w) {
        // Changes a child of /hot, so the write falls inside the node being listened to. Waiting
        // for each reply spaces the 50 writes by the service's own pace.
        writer.send(request(100 + w, "p", {{"p", "/hot/n"}, {"d", w}}));
        writer.await(100 + w);
    }
    beast::error_code ec;
    attacker.ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    reader.join();
    return accepted;  // query listens the service accepted
}

// One full cycle: fresh service, idle memory, canary, load, figures. Idle memory is taken before
// the canary connects. The first percentile call stops the canary, so the quiet wait afterwards
// does not dilute its latencies. The canary is destroyed before the server, as it was made after
// it.
void runAttack(benchmark::State& state, Attack attack, bool drainLog) {
    for (auto _ : state) {
        ServerProcess server(drainLog);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double idle = server.rssMb();
        Canary canary(server.port, server.token);
        const double detail = attack(server);
        const double p99 = canary.percentile(0.99);
        const double worst = canary.percentile(1.0);
        // The server hands freed memory back on its next one-second tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        state.counters["canary_p99_ms"] = p99;
        state.counters["canary_max_ms"] = worst;
        state.counters["canary_failed"] = canary.failed();
        state.counters["rss_idle_mb"] = idle;
        state.counters["rss_end_mb"] = server.rssMb();
        state.counters["detail"] = detail;
    }
}

// The one case that passes false for drainLog, since the unread log is the load itself.
void BM_Attack_stuck_log(benchmark::State& s) { runAttack(s, stuckLog, false); }
void BM_Attack_silent_sockets(benchmark::State& s) { runAttack(s, silentSockets, true); }
void BM_Attack_huge_unauth(benchmark::State& s) { runAttack(s, hugeUnauth, true); }
void BM_Attack_huge_writes(benchmark::State& s) { runAttack(s, hugeWrites, true); }
void BM_Attack_pipelined(benchmark::State& s) { runAttack(s, pipelined, true); }
void BM_Attack_stalled_readers(benchmark::State& s) { runAttack(s, stalledReaders, true); }
void BM_Attack_tagged_listens(benchmark::State& s) { runAttack(s, taggedListens, true); }
// One iteration, because a pass starts and stops a whole service. Real time is reported since the
// work happens in another process and in waits; it includes start-up and the fixed sleeps, so the
// counters are the figures to compare.
BENCHMARK(BM_Attack_stuck_log)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attack_silent_sockets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attack_huge_unauth)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attack_huge_writes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attack_pipelined)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attack_stalled_readers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Attack_tagged_listens)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Supplies main with the library's usual flags; --benchmark_filter=pipelined, for example, runs
// that case alone.
BENCHMARK_MAIN();
