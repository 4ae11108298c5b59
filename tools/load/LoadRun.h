// One run of quizmap-load: the io threads (one io_context each), the
// players spread over them, the targets and the languages (round robin),
// the pacing of new players, the phases and the report.
//
// Phases: ramp (players sign up at connect-rate, at most max-connecting at
// once, until every player is seated or ramp-timeout passes), steady (the
// measured window of `duration` seconds: fan-out samples, acknowledged
// writes, the service's CPU and memory at its start and end), drain (one
// second for the last events), stop (every player closes; the threads are
// joined). So a run ends by itself within ramp-timeout + duration + a few
// seconds.
//
// Thread: run() on the caller's thread, which only waits and samples.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "LoadSettings.h"

namespace load {

class LoadRun {
public:
    explicit LoadRun(LoadSettings settings) : _settings(std::move(settings)) {}
    // Runs the whole load and returns the report (see docs/performance.md).
    nlohmann::json run();
    // The report as text lines.
    static std::string format(const nlohmann::json& report);

private:
    LoadSettings _settings;
};

}  // namespace load
