// Child processes of the end-to-end tests (see ChildProcess.h).
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include "support/TestPaths.h"

namespace shelltest {

// Adds the fixed options and the higher-level waits of the end-to-end tests to the shared process
// classes. Waiting for the game goes through StepUntil, which alternates between asking and
// stepping, so its limits are in game seconds, while the limits in Quit are in real time.
bool CloudProcess::Start(std::string* error, const std::vector<std::string>& extra) {
    return _process.Start(_data.Path() + "/cloud", _data.Path() + "/server.log", extra, error);
}

std::string CloudProcess::Url() const { return "ws://127.0.0.1:" + std::to_string(Port()); }

bool GameProcess::Start(const std::vector<std::string>& extra, std::string* error) {
    std::vector<std::string> args = {testsupport::GameBinary().string(), "--headless", "--driver"};
    args.insert(args.end(), extra.begin(), extra.end());
    return _process.Start(args, {}, {}, error);
}

// Does nothing when the game has already ended. Stop comes last to end a process that is still
// there after the 20 seconds.
void GameProcess::Quit() {
    if (!_process.Running()) return;
    _process.Send({{"cmd", "quit"}}, std::chrono::milliseconds(30000));
    _process.Wait(std::chrono::seconds(20));
    _process.Stop();
}

bool GameProcess::StepUntil(const std::function<bool()>& done, double maxSeconds, double stepSeconds) {
    for (double t = 0.0; t < maxSeconds; t += stepSeconds) {
        if (done()) return true;
        const nlohmann::json step = Send({{"cmd", "step"}, {"seconds", stepSeconds}});
        if (!step.value("ok", false)) {
            ADD_FAILURE() << step.dump();
            return false;
        }
    }
    // The last step may have met the condition, so it is asked once more.
    return done();
}

bool GameProcess::LoadingEnded() {
    const nlohmann::json screen = Window("LoadingScreen");
    return screen["state"] == "visible:play" ||
           screen["widgets"].value("Widget:LoadingScreen:Policy", "") == "visible";
}

bool GameProcess::PressBack() {
    const bool ready = StepUntil([&] { return Send({{"cmd", "windows"}}).value("backAction", false); }, 2, 0.1);
    EXPECT_TRUE(ready) << "no back action: " << Send({{"cmd", "windows"}}).dump();
    return ready && Send({{"cmd", "back"}}).value("ok", false);
}

// Each line ends with a line feed, which lets callers search for a whole line, such as "\nFail\n".
std::string GameProcess::LogText() {
    std::string text;
    const nlohmann::json answer = Send({{"cmd", "log"}});
    for (const nlohmann::json& line : answer["lines"]) text += line["text"].get<std::string>() + "\n";
    return text;
}

}  // namespace shelltest
