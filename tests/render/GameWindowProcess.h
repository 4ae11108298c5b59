// The windowed game (quizmap without --headless) as a child process on
// SDL's dummy drivers, driven by JSON lines like the headless one. Send()
// writes one command and reads one answer within a real-time limit, so a
// hung game fails the test instead of blocking it; Stop() and the
// destructor end the process (SIGTERM, then SIGKILL).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace render_test {

class GameWindowProcess {
public:
    GameWindowProcess() = default;
    ~GameWindowProcess();
    GameWindowProcess(const GameWindowProcess&) = delete;
    GameWindowProcess& operator=(const GameWindowProcess&) = delete;

    // Starts build/app/quizmap with `args` (and the dummy SDL drivers, plus
    // `extraEnv` entries NAME=VALUE); stderr goes to `logFile`.
    bool Start(const std::vector<std::string>& args, const std::string& logFile, std::string& error,
               const std::vector<std::string>& extraEnv = {});
    nlohmann::json Send(const nlohmann::json& command,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(120000));
    // Waits for the end of the process (after quit); its exit code, or -1.
    int Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(30000));
    void Stop();

private:
    pid_t _pid = -1;
    int _in = -1;
    int _out = -1;
    std::string _buffer;
};

}  // namespace render_test
