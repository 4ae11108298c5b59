// Child processes of the end-to-end tests (see ChildProcess.h).
#include "ChildProcess.h"

#include "support/TestPaths.h"

namespace shelltest {

bool CloudProcess::Start(std::string* error, const std::vector<std::string>& extra) {
    return _process.Start(_data.Path() + "/cloud", _data.Path() + "/server.log", extra, error);
}

std::string CloudProcess::Url() const { return "ws://127.0.0.1:" + std::to_string(Port()); }

bool GameProcess::Start(const std::vector<std::string>& extra, std::string* error) {
    std::vector<std::string> args = {testsupport::GameBinary().string(), "--headless", "--driver"};
    args.insert(args.end(), extra.begin(), extra.end());
    return _process.Start(args, {}, {}, error);
}

void GameProcess::Quit() {
    if (!_process.Running()) return;
    _process.Send({{"cmd", "quit"}}, std::chrono::milliseconds(30000));
    _process.Wait(std::chrono::seconds(20));
    _process.Stop();
}

}  // namespace shelltest
