// The settings of one quizmap-load run: which gateways, how many players in
// which languages, how they play, and how long. Parsed from the command
// line by main.cpp; every setting has a default except the targets.
//
// Bounds: players, duration and ramp time are capped (kMaxPlayers,
// kMaxSeconds), so a run always ends by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace load {

struct Target {
    std::string host;      // an IP address: the tool resolves nothing
    std::uint16_t port = 0;
};

struct LoadSettings {
    static constexpr std::size_t kMaxPlayers = 200000;
    static constexpr std::size_t kMaxSeconds = 3600;

    std::vector<Target> targets;              // --targets HOST:PORT[,HOST:PORT...]
    std::size_t players = 100;                // --players
    std::vector<std::string> languages{"en_US"};  // --languages a,b,...
    std::size_t thinkMs = 1500;               // --think-ms: answer this long after a question starts
    std::size_t thinkJitterMs = 1000;         // --think-jitter-ms: plus a random 0..this per answer
    std::size_t questionMs = 3000;            // --question-ms: one question (one answer) per this
    std::size_t forceAfterMs = 15000;         // --force-after-ms: entry turns 2 when no room came
    std::size_t durationS = 10;               // --duration: the measured steady state
    std::size_t rampTimeoutS = 60;            // --ramp-timeout: seating everyone may take this long
    std::size_t connectRate = 1000;           // --connect-rate: new players per second
    std::size_t maxConnecting = 256;          // --max-connecting: sign-ins under way at once
    std::size_t threads = 0;                  // --threads: io threads (0: one per core)
    std::vector<int> servicePids;             // --service-pid PID[,PID...]: CPU and memory from /proc
    std::string reportFile;                   // --report FILE: the report as JSON too
    std::string ns = "quizmap";               // --ns: the database name in the URL
    bool quiet = false;                       // --quiet: no progress lines

    // Applies the flags; an error text, or nothing. `help` is set by --help.
    std::optional<std::string> parse(const std::vector<std::string>& args, bool* help);
    static std::string helpText();
};

}  // namespace load
