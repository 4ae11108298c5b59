// Child processes for the tests that run the real programs: the cloud
// service (quizmap-cloud) and the game under its JSON-lines driver.
//
// ServiceProcess starts quizmap-cloud on 127.0.0.1 with a data folder the
// caller names, its stderr appended to a log file, and waits (real time,
// bounded) until the log reports event=listening; the port comes from that
// line. A restart binds the port of the previous start, so clients come
// back on the same address. DriverProcess runs the game with pipes on
// stdin and stdout: Send() writes one command line and reads one answer
// line within a real-time limit, so a hung game fails the test instead of
// blocking it. Both end their process in Stop() and in the destructor
// (SIGTERM, then SIGKILL after 10 s). Used by the test helpers of
// tests/cloudclient, tests/online, tests/shell, tests/render and by
// bench/cloud_server.cpp.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

// The whole text of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The same without the line end (credential files).
std::string ReadLine(const std::string& path);

// A fresh folder under the temporary directory, removed by the destructor.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "quizmap-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Empty when no folder could be made.
    [[nodiscard]] const std::string& Path() const { return _path; }

private:
    std::string _path;
};

// Ends `pid` (SIGTERM, SIGKILL after `grace`) and sets it to -1; a
// suspended process is continued so that it takes the signal.
void EndProcess(pid_t& pid, std::chrono::milliseconds grace = std::chrono::seconds(10));

// Runs "quizmap-cloud admin --server 127.0.0.1:<port> --data-dir `dataDir`
// COMMAND..." (the service credential comes from that data folder) and
// waits for it; what it prints goes to *output when given, its errors to
// *error. True when it exited with status 0.
bool RunCloudAdmin(int port, const std::string& dataDir, const std::vector<std::string>& command, std::string* error,
                   std::string* output = nullptr);

class ServiceProcess {
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Runs quizmap-cloud --listen 127.0.0.1:<port> --data-dir `dataDir`
    // --journal-fsync false, then `extra`. False with the reason in *error
    // when the binary is missing, exits, or does not report listening
    // within `limit`.
    bool Start(const std::string& dataDir, const std::string& logFile, const std::vector<std::string>& extra,
               std::string* error, std::chrono::milliseconds limit = std::chrono::seconds(10));
    void Stop();
    // Stops / continues the process (SIGSTOP, SIGCONT): while suspended its
    // port still accepts connections but nothing is answered.
    void Suspend();
    void Resume();

    [[nodiscard]] int Port() const { return _port; }
    [[nodiscard]] pid_t Pid() const { return _pid; }
    [[nodiscard]] std::string Log() const { return ReadFile(_logFile); }

private:
    std::string _logFile;
    pid_t _pid = -1;
    int _port = 0;
};

class DriverProcess {
public:
    DriverProcess() = default;
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Starts `args` (args[0] is the program). `env` replaces the
    // environment when not empty; stderr goes to `logFile` (truncated), or
    // nowhere when it is empty.
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& logFile,
               std::string* error);
    // One command, one answer; {"ok":false,"error":"driver: ..."} when the
    // program does not answer within `limit` or has ended.
    nlohmann::json Send(const nlohmann::json& command,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(120000));
    // Waits for the program to end by itself; its exit code, or -1 when it
    // was killed by a signal or is still running after `limit`.
    int Wait(std::chrono::milliseconds limit);
    // Closes its stdin and ends it (SIGTERM, then SIGKILL).
    void Stop();
    [[nodiscard]] bool Running() const { return _pid > 0; }

private:
    pid_t _pid = -1;
    int _in = -1;   // the program's stdin
    int _out = -1;  // the program's stdout
    std::string _buffer;
};

}  // namespace testsupport
