// The windowed game (quizmap without --headless) as a child process on
// SDL's dummy drivers, driven by JSON lines like the headless one. Send()
// writes one command and reads one answer within a real-time limit, so a
// hung game fails the test instead of blocking it; Stop() and the
// destructor end the process (SIGTERM, then SIGKILL). The process itself is
// testsupport::DriverProcess.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"

namespace render_test {

class GameWindowProcess {
public:
    // Starts build/app/quizmap with `args` (and the dummy SDL drivers, plus
    // `extraEnv` entries NAME=VALUE); stderr goes to `logFile`.
    bool Start(const std::vector<std::string>& args, const std::string& logFile, std::string& error,
               const std::vector<std::string>& extraEnv = {});
    nlohmann::json Send(const nlohmann::json& command,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
        return _process.Send(command, limit);
    }
    // Waits for the end of the process (after quit); its exit code, or -1.
    int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) { return _process.Wait(limit); }
    void Stop() { _process.Stop(); }

private:
    testsupport::DriverProcess _process;
};

}  // namespace render_test
