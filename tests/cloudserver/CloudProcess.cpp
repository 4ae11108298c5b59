// Running quizmap-cloud for the durability tests (see CloudProcess.h).
#include "CloudProcess.h"

#include <signal.h>

#include <chrono>

CloudProcess::CloudProcess(std::string dataDir, std::string logFile)
    : _dataDir(std::move(dataDir)), _logFile(std::move(logFile)) {}

CloudProcess::~CloudProcess() { kill(); }

bool CloudProcess::start(std::string* error) {
    // The later --journal-fsync wins over the helper's default (false).
    return _process.Start(_dataDir, _logFile, {"--journal-fsync", "true"}, error, std::chrono::seconds(20));
}

void CloudProcess::stop() { _process.Stop(); }

void CloudProcess::kill() {
    if (_process.Pid() > 0) ::kill(_process.Pid(), SIGKILL);
    _process.Stop();  // reaps it
}

std::string CloudProcess::devToken() const {
    std::string token = testsupport::ReadFile(_dataDir + "/dev-token");
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

std::string CloudProcess::log() const { return _process.Log(); }
