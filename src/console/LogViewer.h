// LogViewer: the developer console's view of the engine's log stream.
//
// HandleLog may be called from any thread: it takes a record from the pool
// (or makes one) under the pool's lock and queues it under the pending
// queue's lock. Drain (main thread, once a frame) turns every pending record
// into an entry: at maxLogEntries entries the oldest is recycled (its type's
// count goes down and its collapsed group passes to the next entry of the
// same content); with collapsing on, an entry whose content is already shown
// joins that entry's group instead of showing on its own. Filters hide and
// show the entries of a type; Select answers an entry's message, a line
// break and its stack trace; Clear empties the entries and counts. Owned by
// CustomMobileConsole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace console {

class LogViewer {
public:
    static constexpr int kDefaultMaxEntries = 100;

    struct Entry {
        std::uint64_t id = 0;
        engine::LogLevel type = engine::LogLevel::Log;
        std::string message;
        std::string stackTrace;
        int collapsed = 1;       // entries of this content it stands for (collapsing on)
        bool representative = true;  // shown as its group's row
    };

    explicit LogViewer(int maxLogEntries = kDefaultMaxEntries)
        : _max(maxLogEntries < 1 ? 1 : static_cast<std::size_t>(maxLogEntries)) {}

    // Any thread.
    void HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type);

    // Main thread: answers whether an error arrived.
    bool Drain();

    void SetCollapse(bool collapse);
    [[nodiscard]] bool IsCollapse() const { return _collapse; }
    void SetFilter(engine::LogLevel type, bool shown) { _filters[Index(type)] = shown; }
    [[nodiscard]] bool IsFilterOn(engine::LogLevel type) const { return _filters[Index(type)]; }
    [[nodiscard]] int Count(engine::LogLevel type) const { return _counts[Index(type)]; }
    void Clear();

    // Every entry kept, oldest first.
    [[nodiscard]] const std::deque<Entry>& Entries() const { return _entries; }
    // The rows on screen: filtered, and one per group when collapsing.
    [[nodiscard]] std::vector<const Entry*> Visible() const;
    // "message\nstack trace" of entry `id`; "" when unknown.
    [[nodiscard]] std::string Select(std::uint64_t id) const;
    [[nodiscard]] std::size_t MaxEntries() const { return _max; }

private:
    struct Record {
        engine::LogLevel type = engine::LogLevel::Log;
        std::string message;
        std::string stackTrace;
    };
    static std::size_t Index(engine::LogLevel type) { return static_cast<std::size_t>(type); }
    void Add(Record record);
    void Regroup();

    std::size_t _max;
    std::mutex _poolLock;
    std::vector<Record> _pool;
    std::mutex _pendingLock;
    std::vector<Record> _pending;

    std::deque<Entry> _entries;
    std::array<int, 3> _counts{};
    std::array<bool, 3> _filters{true, true, true};
    bool _collapse = false;
    std::uint64_t _nextId = 1;
};

}  // namespace console
