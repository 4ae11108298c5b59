// Load figures of quizmap-cloud, measured against the real executable:
//   BM_WritesOneConnection  acknowledged writes per second through one
//                           connection (64 pipelined), journal fsync on/off,
//                           and with the tree in a private Redis (--store
//                           redis): all writes in one key, or a key each
//   BM_FanOut/N             latency from a write's send to its push at each
//                           of N listening connections (p50/p99 counters, µs)
//   BM_IdleConnectionMemory server resident memory per idle connection
// The server runs as its own process (so its memory is its own) on a free
// loopback port with a fresh data folder; clients are Beast WebSockets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/ChildProcess.h"
#include "support/RedisProcess.h"

namespace {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// quizmap-cloud as a child process (testsupport::ServiceProcess: a free
// loopback port, its log in a file of the data folder).
class ServerProcess {
public:
    // `redis`: the tree in a private redis-server (no persistence) instead of the journal.
    explicit ServerProcess(bool fsync, bool redis = false) {
        std::string error;
        std::vector<std::string> args = {"--journal-fsync", fsync ? "true" : "false", "--max-connections", "5000"};
        if (redis) {
            if (!_redis.Start(&error)) {
                std::fprintf(stderr, "bench: %s\n", error.c_str());
                return;
            }
            args.insert(args.end(), {"--store", "redis", "--redis", _redis.Address()});
        }
        if (!_process.Start(_data.Path(), _data.Path() + "/server.log", args, &error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            return;
        }
        port = static_cast<std::uint16_t>(_process.Port());
        token = testsupport::ReadLine(_data.Path() + "/dev-token");
    }
    long rssKb() const {
        std::ifstream status("/proc/" + std::to_string(_process.Pid()) + "/status");
        std::string key;
        long value = 0;
        while (status >> key) {
            if (key == "VmRSS:") {
                status >> value;
                return value;
            }
        }
        return 0;
    }

    std::uint16_t port = 0;
    std::string token;

private:
    testsupport::RedisProcess _redis;
    testsupport::TempFolder _data{"quizmap-bench"};
    testsupport::ServiceProcess _process;
};

std::string request(std::int64_t r, const char* action, const json& body) {
    return json{{"t", "d"}, {"d", {{"r", r}, {"a", action}, {"b", body}}}}.dump();
}

// A blocking client for the writer side.
struct SyncClient {
    boost::asio::io_context io;
    websocket::stream<boost::asio::ip::tcp::socket> ws{io};
    explicit SyncClient(const ServerProcess& server) {
        ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
        ws.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));
        ws.handshake("127.0.0.1", "/.ws?v=5&ns=bench");
        ws.text(true);
        read();  // hello
        send(request(1, "gauth", {{"cred", server.token}}));
        read();
    }
    void send(const std::string& text) { ws.write(boost::asio::buffer(text)); }
    std::string read() {
        beast::flat_buffer buffer;
        ws.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
};

void BM_WritesOneConnection(benchmark::State& state) {
    // 1: journal with fsync, 0: without, 2: Redis, 3: Redis with every
    // path in a key of its own (2 rewrites one key of 1000 children).
    ServerProcess server(state.range(0) == 1, state.range(0) >= 2);
    const bool spread = state.range(0) == 3;
    auto path = [spread](std::int64_t n) {
        return spread ? "/bench" + std::to_string(n % 1000) + "/w" : "/bench/w/" + std::to_string(n % 1000);
    };
    if (server.port == 0) {
        state.SkipWithError("the service did not start");
        return;
    }
    SyncClient client(server);
    constexpr int window = 64;
    std::int64_t r = 10;
    for (auto _ : state) {
        for (int i = 0; i < window; ++i) {
            client.send(request(r + i, "p", {{"p", path(r + i)}, {"d", {{"n", r + i}}}}));
        }
        for (int i = 0; i < window; ++i) client.read();
        r += window;
    }
    state.SetItemsProcessed(state.iterations() * window);
    const char* labels[] = {"no fsync", "fsync", "redis, one key", "redis, a key each"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_WritesOneConnection)->Arg(1)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Listening connections on client io threads; each records when the push of
// write number `seq` arrives.
class Listeners {
public:
    Listeners(const ServerProcess& server, int count) : _guard(boost::asio::make_work_guard(_io)) {
        for (int i = 0; i < 4; ++i) _threads.emplace_back([this] { _io.run(); });
        for (int i = 0; i < count; ++i) {
            auto ws = std::make_shared<websocket::stream<boost::asio::ip::tcp::socket>>(boost::asio::make_strand(_io));
            ws->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port});
            ws->handshake("127.0.0.1", "/.ws?v=5&ns=bench");
            ws->text(true);
            beast::flat_buffer b;
            ws->read(b);  // hello
            ws->write(boost::asio::buffer(request(1, "gauth", {{"cred", server.token}})));
            ws->write(boost::asio::buffer(request(2, "q", {{"p", "/fan"}, {"h", ""}})));
            // auth reply, listen data, listen ok
            for (int k = 0; k < 3; ++k) {
                beast::flat_buffer m;
                ws->read(m);
            }
            _sockets.push_back(ws);
            readNext(ws, std::make_shared<beast::flat_buffer>());
        }
    }
    ~Listeners() {
        for (auto& ws : _sockets) {
            boost::asio::post(ws->get_executor(), [ws] {
                beast::error_code ec;
                ws->next_layer().close(ec);
            });
        }
        _guard.reset();
        _io.stop();
        for (auto& t : _threads) t.join();
    }

    void expect(std::int64_t seq, Clock::time_point sent) {
        std::lock_guard lock(_mutex);
        _seq = seq;
        _sent = sent;
        _arrived = 0;
    }
    // Waits for every listener's push of the expected write; adds latencies.
    void wait(std::vector<double>& latenciesUs) {
        std::unique_lock lock(_mutex);
        _done.wait(lock, [this] { return _arrived == _sockets.size(); });
        latenciesUs.insert(latenciesUs.end(), _latencies.begin(), _latencies.end());
        _latencies.clear();
    }

private:
    using Socket = websocket::stream<boost::asio::ip::tcp::socket>;
    void readNext(const std::shared_ptr<Socket>& ws, const std::shared_ptr<beast::flat_buffer>& buffer) {
        ws->async_read(*buffer, [this, ws, buffer](beast::error_code ec, std::size_t) {
            if (ec) return;
            const auto now = Clock::now();
            const auto message = json::parse(beast::buffers_to_string(buffer->data()), nullptr, false);
            buffer->consume(buffer->size());
            if (!message.is_discarded() && message["d"].value("a", "") == "d") {
                const auto seq = message["d"]["b"]["d"].get<std::int64_t>();
                std::lock_guard lock(_mutex);
                if (seq == _seq) {
                    _latencies.push_back(std::chrono::duration<double, std::micro>(now - _sent).count());
                    if (++_arrived == _sockets.size()) _done.notify_one();
                }
            }
            readNext(ws, buffer);
        });
    }

    boost::asio::io_context _io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> _guard;
    std::vector<std::thread> _threads;
    std::vector<std::shared_ptr<Socket>> _sockets;
    std::mutex _mutex;
    std::condition_variable _done;
    std::int64_t _seq = -1;
    Clock::time_point _sent;
    std::size_t _arrived = 0;
    std::vector<double> _latencies;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_FanOut(benchmark::State& state) {
    ServerProcess server(true);
    Listeners listeners(server, static_cast<int>(state.range(0)));
    SyncClient writer(server);
    std::vector<double> latencies;
    std::int64_t seq = 100;
    for (auto _ : state) {
        ++seq;
        const auto sent = Clock::now();
        listeners.expect(seq, sent);
        writer.send(request(seq, "p", {{"p", "/fan"}, {"d", seq}}));
        listeners.wait(latencies);
        writer.read();  // the ack
    }
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_FanOut)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleConnectionMemory(benchmark::State& state) {
    ServerProcess server(true);
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long before = server.rssKb();
        std::vector<std::unique_ptr<SyncClient>> clients;
        for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<SyncClient>(server));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long after = server.rssKb();
        state.counters["bytes_per_connection"] = static_cast<double>(after - before) * 1024.0 / count;
    }
}
BENCHMARK(BM_IdleConnectionMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
