// The game (quizmap --headless --driver) and the cloud service
// (quizmap-cloud) as child processes on 127.0.0.1 for the end-to-end tests.
//
// CloudProcess starts the service on a free port (or the port of an earlier
// start, to come back on the same address after Stop()), with its own data
// folder, and waits until its log reports listening. GameProcess runs the
// game under the driver with pipes: Send() writes one command line and
// reads one answer line (with a real-time limit, so a hung game fails the
// test instead of blocking it). Both end their process in Stop() and the
// destructor (SIGTERM, then SIGKILL).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace shelltest {

// A fresh temporary folder, removed by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::string& Path() const { return _path; }

private:
    std::string _path;
};

class CloudProcess {
public:
    CloudProcess();
    ~CloudProcess();
    bool Start(std::string* error);
    void Stop();
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] std::string Log() const;

private:
    TempFolder _data;
    std::string _logFile;
    pid_t _pid = -1;
    int _port = 0;
};

class GameProcess {
public:
    GameProcess() = default;
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool Start(const std::vector<std::string>& args, std::string* error);
    // One command, one answer; {"ok":false,"error":"driver: ..."} when the
    // game does not answer within `limit` or has ended.
    nlohmann::json Send(const nlohmann::json& command,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(120000));
    // Sends "quit" and waits for the process to end.
    void Quit();
    void Stop();

private:
    pid_t _pid = -1;
    int _in = -1;   // the game's stdin
    int _out = -1;  // the game's stdout
    std::string _buffer;
};

}  // namespace shelltest
