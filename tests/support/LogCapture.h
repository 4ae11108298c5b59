// LogCapture: collects the engine's log lines of every level while alive, so
// a test can ask whether a line was written. Header-only: the test program
// links the engine itself.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace testsupport {

class LogCapture {
public:
    LogCapture()
        : _subscription([this](engine::LogLevel level, std::string_view text) {
              std::lock_guard lock(_mutex);
              _lines.push_back({level, std::string(text)});
          }) {}
    bool Contains(engine::LogLevel level, std::string_view part) const {
        std::lock_guard lock(_mutex);
        for (const auto& line : _lines)
            if (line.level == level && line.text.find(part) != std::string::npos) return true;
        return false;
    }
    bool Errors() const {
        std::lock_guard lock(_mutex);
        for (const auto& line : _lines)
            if (line.level == engine::LogLevel::Error) return true;
        return false;
    }

private:
    struct Line {
        engine::LogLevel level;
        std::string text;
    };
    mutable std::mutex _mutex;
    std::vector<Line> _lines;
    engine::LogSubscription _subscription;
};

}  // namespace testsupport
