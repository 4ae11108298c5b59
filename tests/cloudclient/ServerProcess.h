// The real database service (quizmap-cloud) as a child process on
// 127.0.0.1, with a data folder of its own, for the client's end-to-end
// tests.
//
// Start() launches it on a free port (or the port of an earlier start, to
// come back on the same address after Stop()) and waits until its log says
// it is listening; Stop() ends it with SIGTERM (SIGKILL after 10 s). The
// destructor stops it and removes the data folder.
//
// With QUIZMAP_TEST_STORE=redis in the environment the service keeps its
// tree in a private redis-server (started with the first Start, stopped by
// the destructor) instead of its journal: the same tests then cover the
// Redis store.
#pragma once

#include <string>

#include "support/ChildProcess.h"
#include "support/RedisProcess.h"

namespace cloudtest {

class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // False (with the reason in *error) when the binary is missing or the
    // service did not report listening within 10 s.
    bool Start(std::string* error);
    void Stop();

    std::string Url() const;
    // The development token the service accepts (read from its data folder).
    std::string Token() const;
    std::string Log() const;

private:
    testsupport::TempFolder _data{"quizmap-cloudclient"};
    testsupport::RedisProcess _redis;
    testsupport::ServiceProcess _process;
};

}  // namespace cloudtest
