// key=value log lines (see ServerLog.h).
#include "cloud/server/ServerLog.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

namespace cloud {
namespace {

// Turns log events into key=value lines and carries them from the callers to a detached writer
// thread through a bounded queue. write() formats a line, then queues it or counts it as dropped.
// State::run() takes one line at a time and calls the sink with the mutex released, so a stuck
// sink holds up no caller. flush() and the destructor wait for that thread's progress, read from
// `written` and `done`.
bool needsQuotes(std::string_view value) {
    if (value.empty()) return true;
    for (const char c : value) {
        // Without the cast, bytes from 0x80 up are negative where char is signed, and UTF-8 text
        // would count as control characters.
        if (c == ' ' || c == '"' || c == '=' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return true;
    }
    return false;
}

// Appends to `line` in place: the value a "b" becomes "a \"b\"", and an empty one becomes "". No
// raw newline gets through, which keeps an event on one line.
void appendValue(std::string& line, std::string_view value) {
    if (!needsQuotes(value)) {
        line += value;
        return;
    }
    line += '"';
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (c == '\n') {
            line += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            line += ' ';
        } else {
            line += c;
        }
    }
    line += '"';
}

std::string_view levelName(ServerLog::Level level) {
    switch (level) {
        case ServerLog::Level::Info: return "info";
        case ServerLog::Level::Warning: return "warning";
        case ServerLog::Level::Error: return "error";
    }
    return "info";
}

std::string timestampNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // UTC, to match the Z in the format. The _r form fills the local `tm`, as several threads may
    // log at once.
    gmtime_r(&seconds, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}


// Standard error through write(2), not stdio: a writer stuck in a full pipe
// then holds no stdio lock that exit() would wait for.
void writeStandardError(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(2, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Any other failure gives up the rest of this line.
        if (n <= 0) return;
        // write(2) may take only part of the text, so the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

struct ServerLog::State {
    std::mutex mutex;
    std::condition_variable wake;     // lines queued or stop requested
    std::condition_variable drained;  // the writer caught up
    std::deque<std::string> lines;
    // Sum of the sizes of `lines`; every push and pop must adjust it.
    std::size_t bytes = 0;
    std::size_t bufferBytes = 0;
    std::uint64_t queued = 0;     // lines accepted so far
    // Leaves out drop reports, which were never counted in `queued`; flush() compares the two.
    std::uint64_t written = 0;    // lines handed to the sink so far
    std::uint64_t dropped = 0;    // all time
    std::uint64_t unreported = 0; // dropped since the last report
    bool stop = false;
    bool done = false;
    Sink sink;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !lines.empty() || unreported > 0; });
            if (lines.empty() && unreported == 0) break;  // stop, all written
            std::string line;
            bool fromQueue = false;
            // After drops, the report waits until the queue is empty or under half the limit (2
            // MiB of the default 4 MiB), so one line covers a burst of drops.
            if (unreported > 0 && (lines.empty() || bytes < bufferBytes / 2)) {
                line = "ts=" + timestampNow() + " " +
                       format(Level::Warning, "log_lines_dropped", {{"count", std::to_string(unreported)}});
                unreported = 0;
            } else {
                line = std::move(lines.front());
                lines.pop_front();
                // Uses `line`, since the queue's string has been moved from and popped.
                bytes -= line.size();
                fromQueue = true;
            }
            lock.unlock();
            if (sink) sink(line);
            lock.lock();
            // Counted after the sink returns, so a flush() that sees the count knows the line was
            // handed over.
            if (fromQueue) ++written;
            drained.notify_all();
        }
        done = true;
        drained.notify_all();
    }
};

ServerLog::ServerLog() : ServerLog(writeStandardError) {}

ServerLog::ServerLog(Sink sink, std::size_t bufferBytes) : _state(std::make_shared<State>()) {
    _state->sink = std::move(sink);
    _state->bufferBytes = bufferBytes;
    // Captures the state, not `this`, because the thread may outlive the log object. The sink and
    // limit are set before it starts.
    std::thread([state = _state] { state->run(); }).detach();
}

ServerLog::~ServerLog() {
    std::unique_lock lock(_state->mutex);
    _state->stop = true;
    _state->wake.notify_all();
    // A sink that does not move within the grace time is left behind: the
    // writer thread holds its own reference to the state.
    _state->drained.wait_for(lock, std::chrono::seconds(2), [this] { return _state->done; });
}

bool ServerLog::flush(int timeoutMs) {
    std::unique_lock lock(_state->mutex);
    // Fixed on entry, so lines that other threads add later do not prolong the wait.
    const std::uint64_t target = _state->queued;
    return _state->drained.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return _state->written >= target || _state->done; });
}

std::uint64_t ServerLog::dropped() const {
    std::lock_guard lock(_state->mutex);
    return _state->dropped;
}

std::string ServerLog::format(Level level, std::string_view event, std::initializer_list<Field> fields) {
    std::string line = "level=";
    line += levelName(level);
    line += " event=";
    appendValue(line, event);
    for (const auto& [key, value] : fields) {
        line += ' ';
        line += key;
        line += '=';
        appendValue(line, value);
    }
    return line;
}

void ServerLog::write(Level level, std::string_view event, std::initializer_list<Field> fields) {
    std::string line = "ts=" + timestampNow() + " " + format(level, event, fields);
    std::lock_guard lock(_state->mutex);
    if (_state->stop) return;
    // A line that exactly fills the buffer fits; one longer than the whole buffer is dropped even
    // when the queue is empty.
    if (_state->bytes + line.size() > _state->bufferBytes) {
        ++_state->dropped;
        ++_state->unreported;
        return;
    }
    _state->bytes += line.size();
    ++_state->queued;
    _state->lines.push_back(std::move(line));
    _state->wake.notify_one();
}

}  // namespace cloud
