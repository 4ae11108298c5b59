// Running the service binary for the end-to-end tests (see ServerProcess.h);
// the process itself is testsupport::ServiceProcess.
#include "ServerProcess.h"

namespace cloudtest {

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess() = default;

bool ServerProcess::Start(std::string* error) {
    return _process.Start(_data.Path(), _data.Path() + "/server.log", {}, error);
}

void ServerProcess::Stop() { _process.Stop(); }

std::string ServerProcess::Url() const {
    return "ws://127.0.0.1:" + std::to_string(_process.Port()) + "/.ws?v=5&ns=quizmap";
}

std::string ServerProcess::Token() const { return testsupport::ReadLine(_data.Path() + "/dev-token"); }

std::string ServerProcess::Log() const { return _process.Log(); }

}  // namespace cloudtest
