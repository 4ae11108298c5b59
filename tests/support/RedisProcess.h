// A private redis-server for the tests of the Redis store: started from
// the Debian package on a free loopback port, with a folder of its own
// under the temporary directory, no persistence (--save "" --appendonly
// no), and stopped (SIGTERM) and its folder removed by the destructor.
//
// Start() waits (real time, bounded) until the port accepts connections.
// Installed() tells whether the package is there, so a test can skip with
// a clear message instead of failing. Used by tests/cloudscale and by the
// cloud client's tests when QUIZMAP_TEST_STORE=redis.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/ChildProcess.h"

namespace testsupport {

class RedisProcess {
public:
    RedisProcess() = default;
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    static bool Installed();
    static const char* NotInstalled() { return "redis-server is not installed (apt-get install redis-server)"; }

    bool Start(std::string* error);
    void Stop();
    [[nodiscard]] int Port() const { return _port; }
    // "127.0.0.1:<port>", the value of quizmap-cloud's --redis.
    [[nodiscard]] std::string Address() const { return "127.0.0.1:" + std::to_string(_port); }

private:
    TempFolder _folder{"quizmap-redis"};
    pid_t _pid = -1;
    int _port = 0;
};

}  // namespace testsupport
