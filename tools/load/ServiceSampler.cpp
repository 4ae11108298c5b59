// /proc readings of the service's processes (see ServiceSampler.h).
#include "ServiceSampler.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace load {

ProcessSample ServiceSampler::sample(int pid) {
    ProcessSample out;
    out.pid = pid;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return out;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    // f[0] is field 3 (state): utime is field 14, stime 15, num_threads 20.
    if (f.size() < 18) return out;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    out.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / ticks;
    out.threads = std::stoi(f[17]);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            status >> out.rssKb;
            break;
        }
    }
    out.ok = true;
    return out;
}

std::vector<ProcessSample> ServiceSampler::sample(const std::vector<int>& pids) {
    std::vector<ProcessSample> out;
    for (const int pid : pids) out.push_back(sample(pid));
    return out;
}

}  // namespace load
