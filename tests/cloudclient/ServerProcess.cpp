// Running the service binary for the end-to-end tests (see ServerProcess.h);
// the process itself is testsupport::ServiceProcess.
#include "ServerProcess.h"

#include <cstdlib>

namespace cloudtest {

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess() = default;

// The service always runs on the same data folder, so a restart finds the journal and token of the
// run before.
bool ServerProcess::Start(std::string* error) {
    const char* store = std::getenv("QUIZMAP_TEST_STORE");
    // Only the exact text "redis" selects the Redis store. The null test comes first because a
    // std::string must not be built from a null pointer.
    if (store == nullptr || std::string(store) != "redis") {
        return _process.Start(_data.Path(), _data.Path() + "/server.log", {}, error);
    }
    // Port 0 means Redis has not been started yet. A later Start() skips this and reuses the
    // running instance, so the tree outlives a Stop().
    if (_redis.Port() == 0 && !_redis.Start(error)) return false;
    return _process.Start(_data.Path(), _data.Path() + "/server.log", {"--store", "redis", "--redis", _redis.Address()},
                          error);
}

void ServerProcess::Stop() { _process.Stop(); }

std::string ServerProcess::Url() const {
    return "ws://127.0.0.1:" + std::to_string(_process.Port()) + "/.ws?v=5&ns=quizmap";
}

std::string ServerProcess::Token() const { return testsupport::ReadLine(_data.Path() + "/dev-token"); }

std::string ServerProcess::Log() const { return _process.Log(); }

}  // namespace cloudtest
