// quizmap-cloud as a child process on 127.0.0.1 with a data folder the test
// chooses (a small or frozen file system), for the durability tests: start,
// stop with SIGTERM, kill with SIGKILL, and its log.
//
// start() waits until the log says it is listening (or the process exits)
// and gives up after 20 s; the destructor kills what is still running. A
// thin layer over testsupport::ServiceProcess, with the journal's fsync on.
#pragma once

#include <cstdint>
#include <string>

#include "support/ChildProcess.h"

class CloudProcess {
public:
    explicit CloudProcess(std::string dataDir, std::string logFile);
    ~CloudProcess();
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    // False with the reason (the log of this start) in *error.
    bool start(std::string* error);
    void stop();   // SIGTERM, then wait
    void kill();   // SIGKILL, then wait

    std::uint16_t port() const { return static_cast<std::uint16_t>(_process.Port()); }
    std::string devToken() const;
    std::string log() const;

private:
    std::string _dataDir;
    std::string _logFile;
    testsupport::ServiceProcess _process;
};
