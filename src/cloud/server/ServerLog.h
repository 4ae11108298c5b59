// Structured log lines of the database server: one line per event,
//   ts=2026-12-23T14:00:00.123Z level=info event=listen addr=127.0.0.1:9000
// Values with spaces, quotes or '=' are written in double quotes with
// backslash escapes. Secrets (tokens, credentials) are never passed here.
//
// Logging never blocks the caller: write() formats the line and appends it
// to a bounded buffer; a writer thread of the log's own hands the lines to
// the sink (standard error by default). When the sink is stuck (a pipe no
// one reads) and the buffer is full, new lines are dropped and counted, and
// a "log_lines_dropped" line with the count is written once the sink moves
// again. The destructor gives the writer a short time to drain, then leaves
// a stuck sink behind, so a blocked standard error cannot keep the process
// from stopping.
//
// Callers: every server part. Thread-safe. The sink runs on the writer
// thread only, one line at a time; it must not log again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace cloud {

class ServerLog {
public:
    enum class Level { Info, Warning, Error };
    using Field = std::pair<std::string_view, std::string>;
    using Sink = std::function<void(std::string_view line)>;

    static constexpr std::size_t kDefaultBufferBytes = 4u << 20;

    ServerLog();  // writes to standard error
    explicit ServerLog(Sink sink, std::size_t bufferBytes = kDefaultBufferBytes);
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    void info(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Info, event, fields); }
    void warning(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Warning, event, fields); }
    void error(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Error, event, fields); }
    void write(Level level, std::string_view event, std::initializer_list<Field> fields);

    // Waits (at most `timeoutMs`) until every line written so far has
    // reached the sink; false on timeout. For tests and orderly shutdown.
    bool flush(int timeoutMs = 5000);
    // Lines dropped so far because the buffer was full.
    std::uint64_t dropped() const;

    // The line for an event, without the timestamp (exposed for tests).
    static std::string format(Level level, std::string_view event, std::initializer_list<Field> fields);

private:
    struct State;
    std::shared_ptr<State> _state;  // shared with the writer thread
};

}  // namespace cloud
