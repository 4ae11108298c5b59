// CloudReachabilityProbe: the device's network reachability, judged by
// whether the cloud service's address accepts a TCP connection.
//
// A worker thread tries to connect to host:port every `period` (real time)
// with a short time-out and keeps the last answer; Install() makes it the
// engine's NetworkReachability probe, which only reads that answer (quick,
// any thread). The first answer is taken synchronously in Start(), so a
// start-up that begins at once sees the real state. SetForced() overrides
// the answer (the driver's and the tests' network switch) until cleared.
// The thread stops in Stop() or the destructor, which also removes the
// probe from the engine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace shell {

class CloudReachabilityProbe {
public:
    CloudReachabilityProbe(std::string host, std::uint16_t port,
                           std::chrono::milliseconds period = std::chrono::milliseconds(1000),
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(300));
    ~CloudReachabilityProbe();
    CloudReachabilityProbe(const CloudReachabilityProbe&) = delete;
    CloudReachabilityProbe& operator=(const CloudReachabilityProbe&) = delete;

    void Start();
    void Stop();
    // Makes this the engine's reachability probe.
    void Install();

    // The answer: the forced value when set, else the last probe's.
    [[nodiscard]] bool IsReachable() const;
    void SetForced(std::optional<bool> reachable);
    // One connection attempt now (any thread); answers whether it succeeded.
    [[nodiscard]] bool ProbeOnce() const;

private:
    void Run();

    std::string _host;
    std::uint16_t _port;
    std::chrono::milliseconds _period;
    std::chrono::milliseconds _timeout;
    std::atomic<bool> _reachable{false};
    std::atomic<int> _forced{-1};  // -1 none, 0 off, 1 on
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stop = false;
    bool _installed = false;
    std::thread _thread;
};

}  // namespace shell
