// StderrLogSink: writes every line of the log stream to standard error as
// "[Level] text", for as long as it lives. Thread-safe (one write per line,
// under a lock, so lines from threads never interleave).
#pragma once

#include "engine/Log.h"

namespace engine {

class StderrLogSink {
public:
    StderrLogSink();

private:
    LogSubscription _subscription;
};

}  // namespace engine
