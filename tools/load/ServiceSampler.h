// CPU time and resident memory of the service's processes, read from
// /proc/<pid>/stat and /proc/<pid>/status, so a load run can report what
// the service spent over its steady window. Linux only.
//
// Thread: the caller's (LoadRun's main thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace load {

struct ProcessSample {
    int pid = 0;
    bool ok = false;             // the process could be read
    double cpuSeconds = 0;       // user + system since it started
    std::uint64_t rssKb = 0;
    int threads = 0;
};

class ServiceSampler {
public:
    static ProcessSample sample(int pid);
    static std::vector<ProcessSample> sample(const std::vector<int>& pids);
};

}  // namespace load
