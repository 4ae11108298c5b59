/*
 * Writes each log line it receives to the end of a file. Construction opens the file first and
 * subscribes last, so the first callback already finds its state ready. Each callback goes to
 * Write, which builds the stamped line and then, under the mutex kept in the shared state, writes
 * and flushes it. Failures go to standard error through ReportOnce, which speaks once per sink.
 */
#include "engine/FileLogSink.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "engine/Application.h"
#include "engine/Clock.h"

namespace engine {
namespace {

// Rounds down to whole seconds also before 1970, so the millisecond part stays within 0 to 999: -1
// gives second -1 and 999 ms, not second 0 and -1 ms.
std::string UtcStamp(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return buffer;
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char ch : text) {
        if (ch == '\n') line += "\\n";
        else if (ch == '\r') line += "\\r";
        else line.push_back(ch);
    }
    return line;
}

void ReportOnce(bool& reported, const std::filesystem::path& path, const char* what) {
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "[Error] FileLogSink: cannot %s %s\n", what, path.string().c_str());
}

}  // namespace

FileLogSink::FileLogSink() : FileLogSink(Application::PersistentDataPath() / kDefaultFileName) {}

FileLogSink::FileLogSink(std::filesystem::path file) : _state(std::make_shared<State>()) {
    _state->path = std::move(file);
    _state->out.open(_state->path, std::ios::app | std::ios::binary);
    if (!_state->out) ReportOnce(_state->failureReported, _state->path, "open");
    // The subscriber shares the state, so a line being written while this
    // sink is destroyed still finds its file.
    _subscription = LogSubscription([state = _state](LogLevel level, std::string_view text) {
        Write(*state, level, text);
    });
}

FileLogSink::~FileLogSink() = default;

bool FileLogSink::Healthy() const {
    std::lock_guard lock(_state->mutex);
    return _state->out.is_open() && _state->out.good();
}

void FileLogSink::Write(State& state, LogLevel level, std::string_view text) {
    const std::string line =
        UtcStamp(Clock::UtcNowMilliseconds()) + " [" + std::string(LogLevelName(level)) + "] " + OneLine(text) + "\n";
    // The line is built before the lock is taken, so threads wait only for the file work.
    std::lock_guard lock(state.mutex);
    if (!state.out.is_open()) return;
    state.out << line;
    state.out.flush();
    // The stream's error state is never cleared, so Healthy() stays false after the first failure.
    if (!state.out) ReportOnce(state.failureReported, state.path, "write to");
}

}  // namespace engine
