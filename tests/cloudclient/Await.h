// Waiting for callbacks that arrive on the client's executor, with a
// time-out on every wait so that a broken client fails a test instead of
// hanging it; and the options of a test client.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/ClientOptions.h"

namespace cloudtest {

inline constexpr std::chrono::seconds kWait{10};

// Options for a test client of `url`: short reconnect delays, log lines to
// `log` (silent when empty).
inline cloud::client::ClientOptions TestOptions(
    std::string url, std::function<void(cloud::client::ClientLogLevel, std::string_view)> log = {}) {
    cloud::client::ClientOptions options;
    options.url = std::move(url);
    options.reconnectInitialDelay = std::chrono::milliseconds(20);
    options.reconnectMaxDelay = std::chrono::milliseconds(200);
    options.log = log ? std::move(log) : [](cloud::client::ClientLogLevel, std::string_view) {};
    return options;
}

// One value delivered once.
template <typename T>
class Await {
public:
    void Set(T value) {
        std::lock_guard lock(_mutex);
        _value = std::move(value);
        ++_calls;
        _changed.notify_all();
    }
    // The value, or nullopt after the time-out.
    std::optional<T> Get(std::chrono::milliseconds timeout = kWait) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, timeout, [&] { return _value.has_value(); });
        return _value;
    }
    int Calls() {
        std::lock_guard lock(_mutex);
        return _calls;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::optional<T> _value;
    int _calls = 0;
};

// A growing list of values (listener reports).
template <typename T>
class Collect {
public:
    void Add(T value) {
        std::lock_guard lock(_mutex);
        _values.push_back(std::move(value));
        _changed.notify_all();
    }
    // Waits until `ready(values)` holds; returns the values either way.
    std::vector<T> WaitUntil(const std::function<bool(const std::vector<T>&)>& ready,
                             std::chrono::milliseconds timeout = kWait) {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, timeout, [&] { return ready(_values); });
        return _values;
    }
    std::vector<T> WaitForCount(std::size_t count, std::chrono::milliseconds timeout = kWait) {
        return WaitUntil([count](const std::vector<T>& v) { return v.size() >= count; }, timeout);
    }
    std::vector<T> Values() {
        std::lock_guard lock(_mutex);
        return _values;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<T> _values;
};

}  // namespace cloudtest
