// CloudReachabilityProbe: a periodic TCP probe of the cloud address.
#include "shell/CloudReachabilityProbe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "engine/Log.h"
#include "engine/NetworkReachability.h"

namespace shell {

CloudReachabilityProbe::CloudReachabilityProbe(std::string host, std::uint16_t port,
                                               std::chrono::milliseconds period, std::chrono::milliseconds timeout)
    : _host(std::move(host)), _port(port), _period(period), _timeout(timeout) {}

// Joins the worker before the members it uses are destroyed; destroying a std::thread that is
// still joinable would end the program.
CloudReachabilityProbe::~CloudReachabilityProbe() { Stop(); }

bool CloudReachabilityProbe::ProbeOnce() const {
    namespace asio = boost::asio;
    try {
        asio::io_context io;
        asio::ip::tcp::resolver resolver(io);
        asio::ip::tcp::socket socket(io);
        // Starts as an error, so a connect that has not finished when run_for() returns counts as
        // a failure.
        boost::system::error_code result = asio::error::would_block;
        const auto endpoints = resolver.resolve(_host, std::to_string(_port));
        asio::async_connect(socket, endpoints,
                            [&](const boost::system::error_code& ec, const asio::ip::tcp::endpoint&) { result = ec; });
        io.run_for(_timeout);
        return result == boost::system::error_code();
    } catch (const std::exception& e) {
        engine::Log::Warning("CloudReachabilityProbe: " + _host + ":" + std::to_string(_port) + ": " + e.what());
        return false;
    }
}

void CloudReachabilityProbe::Start() {
    // A second call while the worker exists does nothing; after Stop() the thread is no longer
    // joinable, so Start() works again.
    if (_thread.joinable()) return;
    _reachable = ProbeOnce();
    {
        std::lock_guard lock(_mutex);
        _stop = false;
    }
    _thread = std::thread([this] { Run(); });
}

void CloudReachabilityProbe::Run() {
    std::unique_lock lock(_mutex);
    while (!_stop) {
        _wake.wait_for(lock, _period, [this] { return _stop; });
        if (_stop) break;
        // The probe runs without the lock, so Stop() can set _stop meanwhile; its join then waits
        // for this attempt to end.
        lock.unlock();
        const bool reachable = ProbeOnce();
        // exchange() returns the previous answer, so a line is logged when the answer changes and
        // not on every period.
        if (reachable != _reachable.exchange(reachable))
            engine::Log::Info(std::string("CloudReachabilityProbe: the cloud address is ") +
                              (reachable ? "reachable" : "not reachable"));
        lock.lock();
    }
}

void CloudReachabilityProbe::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
    if (_installed) {
        // The installed probe captures this object, so it must be taken out of the engine before
        // the object goes away.
        engine::NetworkReachability::SetProbe(nullptr);
        _installed = false;
    }
}

void CloudReachabilityProbe::Install() {
    engine::NetworkReachability::SetProbe([this] { return IsReachable(); });
    _installed = true;
}

bool CloudReachabilityProbe::IsReachable() const {
    const int forced = _forced.load();
    // A forced value of 0 or 1 wins; -1 falls through to the worker's last answer.
    return forced >= 0 ? forced == 1 : _reachable.load();
}

void CloudReachabilityProbe::SetForced(std::optional<bool> reachable) {
    _forced = reachable.has_value() ? (*reachable ? 1 : 0) : -1;
}

}  // namespace shell
