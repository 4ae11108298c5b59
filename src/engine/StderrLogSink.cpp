/*
 * Subscribes to the log stream on construction and writes each line to standard error under one
 * lock shared by all sinks.
 */
#include "engine/StderrLogSink.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace engine {
namespace {

std::mutex stderrMutex;

}  // namespace

StderrLogSink::StderrLogSink()
    : _subscription([](LogLevel level, std::string_view text) {
          // The line is built before locking, so the lock covers only the write.
          std::string line = "[" + std::string(LogLevelName(level)) + "] ";
          line.append(text);
          line.push_back('\n');
          std::lock_guard lock(stderrMutex);
          std::fwrite(line.data(), 1, line.size(), stderr);
      }) {}

}  // namespace engine
