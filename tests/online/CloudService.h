// The real cloud service (quizmap-cloud) as a child process on 127.0.0.1
// for the session tests: a free port, a temporary data folder, optionally
// the virtual server clock (the process is testsupport::ServiceProcess).
//
// Start() waits (real time, bounded) until the service logs that it
// listens; the destructor stops it (SIGTERM, then SIGKILL) and removes the
// folder. SetServerClock moves the virtual clock through the service's
// admin endpoint with the credential from the data folder.
#pragma once

#include <cstdint>
#include <string>

#include "support/ChildProcess.h"

namespace onlinetest {

class CloudService {
public:
    struct Options {
        bool testClock = false;
        bool requireAuth = true;
    };

    CloudService();
    ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    // False with the reason in *error when the binary is missing or the
    // service did not start listening within 10 s.
    bool Start(const Options& options, std::string* error);
    void Stop();
    // Stops / continues the process (SIGSTOP, SIGCONT): while suspended its
    // port still accepts connections but nothing is answered.
    void Suspend();
    void Resume();

    [[nodiscard]] int Port() const { return _process.Port(); }
    [[nodiscard]] std::string Url() const;
    [[nodiscard]] std::string DevToken() const;
    [[nodiscard]] std::string Log() const;

    // Sets the virtual server clock (needs Options::testClock); false with
    // the answer in *error otherwise.
    bool SetServerClock(std::int64_t milliseconds, std::string* error);
    // Runs "quizmap-cloud admin set PATH JSON" against this service (the
    // service credential may write what the access rules keep from players).
    bool AdminSet(const std::string& path, const std::string& json, std::string* error);
    // Runs "quizmap-cloud admin COMMAND..." against this service; what it
    // prints goes to *output when given.
    bool Admin(const std::vector<std::string>& command, std::string* error, std::string* output = nullptr);
    // An HTTP exchange with the service: the status (0 when no answer) and
    // the body in *body.
    int Http(const std::string& method, const std::string& target, const std::string& contentType,
             const std::string& requestBody, std::string* body, const std::string& authorization = {}) const;

    // A port on 127.0.0.1 that nothing listens on (for "service down").
    static int UnusedPort();

private:
    testsupport::TempFolder _data{"quizmap-online"};
    std::string _dataDir = _data.Path();
    testsupport::ServiceProcess _process;
};

}  // namespace onlinetest
