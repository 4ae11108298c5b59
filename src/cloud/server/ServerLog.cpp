// key=value log lines (see ServerLog.h).
#include "cloud/server/ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace cloud {
namespace {

bool needsQuotes(std::string_view value) {
    if (value.empty()) return true;
    for (const char c : value) {
        if (c == ' ' || c == '"' || c == '=' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return true;
    }
    return false;
}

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
    gmtime_r(&seconds, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

}  // namespace

ServerLog::ServerLog()
    : _sink([](std::string_view line) {
          std::fwrite(line.data(), 1, line.size(), stderr);
          std::fputc('\n', stderr);
          std::fflush(stderr);
      }) {}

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
    const std::string line = "ts=" + timestampNow() + " " + format(level, event, fields);
    std::lock_guard lock(_mutex);
    if (_sink) _sink(line);
}

}  // namespace cloud
