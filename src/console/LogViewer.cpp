// LogViewer: pooled records from any thread, entries on the main thread.
#include "console/LogViewer.h"

#include <map>
#include <tuple>

namespace console {

// The two locks are taken one after the other, never together, and the text is copied while
// neither is held, so a long stack trace does not hold up other logging threads.
void LogViewer::HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type) {
    Record record;
    {
        std::lock_guard lock(_poolLock);
        if (!_pool.empty()) {
            record = std::move(_pool.back());
            _pool.pop_back();
        }
    }
    record.type = type;
    // A pooled record still carries its previous text; assign overwrites it and can reuse the
    // buffer it already has.
    record.message.assign(logString);
    record.stackTrace.assign(stackTrace);
    std::lock_guard lock(_pendingLock);
    _pending.push_back(std::move(record));
}

bool LogViewer::Drain() {
    std::vector<Record> pending;
    {
        std::lock_guard lock(_pendingLock);
        // Swapping empties the queue in one short step; a log that arrives during the loop below
        // waits for the next Drain.
        pending.swap(_pending);
    }
    bool error = false;
    for (Record& record : pending) {
        error = error || record.type == engine::LogLevel::Error;
        // Add takes its own copy, so the record keeps its strings when it is moved into the pool
        // afterwards.
        Add(record);
        std::lock_guard lock(_poolLock);
        if (_pool.size() < _max) _pool.push_back(std::move(record));
    }
    // Moving records out does not shrink the vector, so this still tells whether anything arrived.
    // One regroup serves the whole batch.
    if (!pending.empty()) Regroup();
    return error;
}

void LogViewer::Add(Record record) {
    if (_entries.size() >= _max) {
        // The constructor keeps _max at 1 or more, so a front entry exists here. The count must go
        // down before the pop, while the type can still be read.
        --_counts[Index(_entries.front().type)];
        _entries.pop_front();
    }
    Entry entry;
    entry.id = _nextId++;
    entry.type = record.type;
    entry.message = record.message;
    entry.stackTrace = record.stackTrace;
    ++_counts[Index(entry.type)];
    _entries.push_back(std::move(entry));
}

void LogViewer::Regroup() {
    // With collapsing on, contents A, B, A give the first A a count of 2 and hide the last one.
    // The pointers hold because the loop never adds or removes entries.
    std::map<std::tuple<engine::LogLevel, std::string, std::string>, Entry*> first;
    for (Entry& e : _entries) {
        e.collapsed = 1;
        e.representative = true;
        if (!_collapse) continue;
        auto [it, inserted] = first.try_emplace({e.type, e.message, e.stackTrace}, &e);
        if (!inserted) {
            ++it->second->collapsed;
            e.representative = false;
        }
    }
}

void LogViewer::SetCollapse(bool collapse) {
    _collapse = collapse;
    Regroup();
}

// Records still queued are left alone and appear at the next Drain; ids go on counting, so an old
// id never names a new entry.
void LogViewer::Clear() {
    _entries.clear();
    _counts = {};
}

// The pointers lead into _entries: use them before the next Drain or Clear, which may remove the
// entries behind them.
std::vector<const LogViewer::Entry*> LogViewer::Visible() const {
    std::vector<const Entry*> rows;
    for (const Entry& e : _entries)
        if (e.representative && _filters[Index(e.type)]) rows.push_back(&e);
    return rows;
}

std::string LogViewer::Select(std::uint64_t id) const {
    for (const Entry& e : _entries)
        if (e.id == id) return e.message + "\n" + e.stackTrace;
    return {};
}

}  // namespace console
