// FileLogSink: appends every line of the log stream to a file, by default
// "quizmap.log" in the persistent data folder, for as long as it lives.
//
// Line format: "<UTC time> [Level] text", the time as
// YYYY-MM-DDTHH:MM:SS.mmmZ from the wall clock (Clock.h); line breaks inside
// a text are written as "\n" so that one entry is one line. Thread-safe:
// lines from several threads are written whole, one after the other, and
// flushed at once (a crash loses nothing already logged). A file that cannot
// be opened or written is reported once on standard error (not through the
// log, which would call this sink again); the game goes on without it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "engine/Log.h"

namespace engine {

class FileLogSink {
public:
    static constexpr const char* kDefaultFileName = "quizmap.log";

    // <data folder>/quizmap.log.
    FileLogSink();
    explicit FileLogSink(std::filesystem::path file);
    ~FileLogSink();
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    [[nodiscard]] const std::filesystem::path& File() const { return _state->path; }
    // The file is open and the last write succeeded.
    [[nodiscard]] bool Healthy() const;

private:
    struct State {
        std::mutex mutex;
        std::filesystem::path path;
        std::ofstream out;
        bool failureReported = false;
    };
    static void Write(State& state, LogLevel level, std::string_view text);

    std::shared_ptr<State> _state;
    LogSubscription _subscription;
};

}  // namespace engine
