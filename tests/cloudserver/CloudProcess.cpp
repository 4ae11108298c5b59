// Running quizmap-cloud for the durability tests (see CloudProcess.h).
#include "CloudProcess.h"
#include "support/TestPaths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CloudProcess::CloudProcess(std::string dataDir, std::string logFile)
    : _dataDir(std::move(dataDir)), _logFile(std::move(logFile)) {}

CloudProcess::~CloudProcess() { kill(); }

bool CloudProcess::start(std::string* error) {
    const std::string binary = testsupport::CloudBinary().string();
    const std::string listen = "127.0.0.1:" + std::to_string(_port);
    std::vector<std::string> args = {binary, "--listen", listen, "--data-dir", _dataDir, "--journal-fsync", "true"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::size_t logStart = readFile(_logFile).size();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _pid = -1;
        *error = "cannot start " + binary;
        return false;
    }
    const std::regex listening(R"(event=listening host=\S+ port=(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(_logFile).substr(logStart);
        std::smatch match;
        if (std::regex_search(text, match, listening)) {
            _port = static_cast<std::uint16_t>(std::stoi(match[1]));
            return true;
        }
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            *error = "the service exited at start: " + text;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "the service did not report listening: " + readFile(_logFile).substr(logStart);
    kill();
    return false;
}

void CloudProcess::stop() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    wait();
}

void CloudProcess::kill() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    wait();
}

void CloudProcess::wait() {
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
}

std::string CloudProcess::devToken() const {
    std::string token = readFile(_dataDir + "/dev-token");
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

std::string CloudProcess::log() const { return readFile(_logFile); }
