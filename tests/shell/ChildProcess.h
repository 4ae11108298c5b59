// The game (quizmap --headless --driver) and the cloud service
// (quizmap-cloud) as child processes on 127.0.0.1 for the end-to-end tests.
//
// CloudProcess starts the service on a free port (or the port of an earlier
// start, to come back on the same address after Stop()), with its own data
// folder, and waits until its log reports listening. GameProcess runs the
// game under the driver with pipes: Send() writes one command line and
// reads one answer line (with a real-time limit, so a hung game fails the
// test instead of blocking it). Both end their process in Stop() and the
// destructor (SIGTERM, then SIGKILL); the processes themselves are
// testsupport::ServiceProcess and testsupport::DriverProcess.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"

namespace shelltest {

using testsupport::TempFolder;

class CloudProcess {
public:
    // Starts the service; `extra` options follow the fixed ones.
    bool Start(std::string* error, const std::vector<std::string>& extra = {});
    void Stop() { _process.Stop(); }
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] int Port() const { return _process.Port(); }
    // The service credential file the service wrote into its data folder.
    [[nodiscard]] std::string AdminTokenFile() const { return _data.Path() + "/cloud/admin-token"; }
    [[nodiscard]] std::string Log() const { return _process.Log(); }
    // "quizmap-cloud admin COMMAND..." against this service; its output in *output.
    bool Admin(const std::vector<std::string>& command, std::string* error, std::string* output = nullptr) const {
        return testsupport::RunCloudAdmin(Port(), _data.Path() + "/cloud", command, error, output);
    }

private:
    TempFolder _data{"quizmap-shell"};
    testsupport::ServiceProcess _process;
};

class GameProcess {
public:
    bool Start(const std::vector<std::string>& args, std::string* error);
    // One command, one answer; {"ok":false,"error":"driver: ..."} when the
    // game does not answer within `limit` or has ended.
    nlohmann::json Send(const nlohmann::json& command,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
        return _process.Send(command, limit);
    }
    // Sends "quit" and waits for the process to end.
    void Quit();

    // What the end-to-end fixtures ask of the game through the driver.
    nlohmann::json Window(const std::string& id) { return Send({{"cmd", "window"}, {"id", id}}); }
    // Steps `stepSeconds` at a time until `done` holds; false after
    // `maxSeconds` of game time, or at once (with a test failure) when a
    // step is refused.
    bool StepUntil(const std::function<bool()>& done, double maxSeconds, double stepSeconds = 0.5);
    // Start-up is over: the loading screen offers Play or asks consent.
    bool LoadingEnded();
    // Presses the back key once the open dialog has registered its action
    // (at the end of its opening animation); false when none does within
    // two seconds of game time.
    bool PressBack();
    // The game's log lines so far, for failure messages.
    std::string LogText();
    void Stop() { _process.Stop(); }

private:
    testsupport::DriverProcess _process;
};

}  // namespace shelltest
