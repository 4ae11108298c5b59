/*
 * Keeps the process-wide list of subscribers and hands each written line to them. Info, Warning
 * and Error go through Write, which calls the subscribers in the order they subscribed, on the
 * writing thread. LogSubscription ties one entry to an object's lifetime through the id that
 * Subscribe gives.
 */
#include "engine/Log.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct Entry {
    Log::SubscriptionId id;
    // Shared, so a copy taken by Write keeps the function alive if Unsubscribe removes the entry
    // meanwhile.
    std::shared_ptr<const Log::Subscriber> subscriber;
};

struct Stream {
    std::mutex mutex;
    std::vector<Entry> entries;
    // Ids start at 1, which leaves 0 for a LogSubscription that holds nothing.
    Log::SubscriptionId nextId = 1;
};

Stream& TheStream() {
    static Stream stream;
    return stream;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Log: return "Log";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
    }
    // Reached only by a value outside the enum.
    return "Log";
}

void Log::Info(std::string_view text) { Write(LogLevel::Log, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    // Copy the subscribers under the lock, call them without it.
    std::vector<std::shared_ptr<const Subscriber>> targets;
    {
        Stream& stream = TheStream();
        std::lock_guard lock(stream.mutex);
        targets.reserve(stream.entries.size());
        for (const Entry& e : stream.entries) targets.push_back(e.subscriber);
    }
    for (const auto& target : targets) (*target)(level, text);
}

Log::SubscriptionId Log::Subscribe(Subscriber subscriber) {
    Stream& stream = TheStream();
    std::lock_guard lock(stream.mutex);
    SubscriptionId id = stream.nextId++;
    stream.entries.push_back({id, std::make_shared<const Subscriber>(std::move(subscriber))});
    return id;
}

void Log::Unsubscribe(SubscriptionId id) {
    Stream& stream = TheStream();
    std::lock_guard lock(stream.mutex);
    std::erase_if(stream.entries, [id](const Entry& e) { return e.id == id; });
}

LogSubscription::LogSubscription(Log::Subscriber subscriber)
    : _id(Log::Subscribe(std::move(subscriber))) {}

LogSubscription::~LogSubscription() {
    if (_id != 0) Log::Unsubscribe(_id);
}

// The source is left with 0, so its destructor does not remove the moved entry.
LogSubscription::LogSubscription(LogSubscription&& other) noexcept
    : _id(std::exchange(other._id, 0)) {}

LogSubscription& LogSubscription::operator=(LogSubscription&& other) noexcept {
    // Without this test a self-move would unsubscribe the sink it should keep.
    if (this != &other) {
        if (_id != 0) Log::Unsubscribe(_id);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

}  // namespace engine
