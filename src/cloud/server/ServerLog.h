// Structured log lines of the database server: one line per event,
//   ts=2026-12-23T14:00:00.123Z level=info event=listen addr=127.0.0.1:9000
// Values with spaces, quotes or '=' are written in double quotes with
// backslash escapes. Secrets (tokens, credentials) are never passed here.
//
// Callers: every server part. Thread-safe: a line is written whole under a
// lock; the sink is called with that lock held, so it must not log again.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace cloud {

class ServerLog {
public:
    enum class Level { Info, Warning, Error };
    using Field = std::pair<std::string_view, std::string>;
    using Sink = std::function<void(std::string_view line)>;

    ServerLog();  // writes to standard error
    explicit ServerLog(Sink sink) : _sink(std::move(sink)) {}

    void info(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Info, event, fields); }
    void warning(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Warning, event, fields); }
    void error(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Error, event, fields); }
    void write(Level level, std::string_view event, std::initializer_list<Field> fields);

    // The line for an event, without the timestamp (exposed for tests).
    static std::string format(Level level, std::string_view event, std::initializer_list<Field> fields);

private:
    std::mutex _mutex;
    Sink _sink;
};

}  // namespace cloud
