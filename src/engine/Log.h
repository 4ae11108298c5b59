// The engine's log stream: three levels, any thread, many subscribers.
//
// Every part of the game writes here (Log::Info, Log::Warning, Log::Error);
// subscribers decide where the lines go (standard error, the log file in the
// data folder, the developer console). A subscriber is called on the thread
// that wrote the line, with the stream's lock released, so it must be
// thread-safe itself and may log again without deadlock (such a nested line
// is delivered to everyone as usual).
//
// Not a formatting library: callers build their text first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Log = 0, Warning = 1, Error = 2 };

// "Log", "Warning" or "Error".
std::string_view LogLevelName(LogLevel level);

class Log {
public:
    using Subscriber = std::function<void(LogLevel, std::string_view)>;
    using SubscriptionId = std::uint64_t;

    static void Info(std::string_view text);     // level Log
    static void Warning(std::string_view text);  // level Warning
    static void Error(std::string_view text);    // level Error
    static void Write(LogLevel level, std::string_view text);

    // Adds a subscriber; the id removes it again. Never fails.
    static SubscriptionId Subscribe(Subscriber subscriber);
    // Removes a subscriber; unknown ids are ignored. After it returns the
    // subscriber is not called again (a call already running may finish).
    static void Unsubscribe(SubscriptionId id);
};

// Subscribes for its own lifetime (RAII); the usual way to attach a sink.
class LogSubscription {
public:
    LogSubscription() = default;
    explicit LogSubscription(Log::Subscriber subscriber);
    ~LogSubscription();
    LogSubscription(LogSubscription&& other) noexcept;
    LogSubscription& operator=(LogSubscription&& other) noexcept;
    LogSubscription(const LogSubscription&) = delete;
    LogSubscription& operator=(const LogSubscription&) = delete;

private:
    Log::SubscriptionId _id = 0;
};

}  // namespace engine
