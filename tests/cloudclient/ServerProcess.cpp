// Running the service binary for the end-to-end tests (see ServerProcess.h).
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace cloudtest {

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Binary() { return std::string(QUIZMAP_BINARY_DIR) + "/app/quizmap-cloud"; }

}  // namespace

ServerProcess::ServerProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quizmap-cloudclient-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) _dataDir = buffer.data();
    _logFile = _dataDir + "/server.log";
}

ServerProcess::~ServerProcess() {
    Stop();
    std::error_code ignored;
    if (!_dataDir.empty()) std::filesystem::remove_all(_dataDir, ignored);
}

bool ServerProcess::Start(std::string* error) {
    if (_dataDir.empty()) return (*error = "no temporary folder", false);
    if (!std::filesystem::exists(Binary())) return (*error = Binary() + " is not built", false);
    const std::string listen = "127.0.0.1:" + std::to_string(_port);
    std::vector<std::string> args = {Binary(), "--listen", listen, "--data-dir", _dataDir, "--journal-fsync", "false"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const std::size_t logStart = ReadFile(_logFile).size();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _pid = -1;
        return (*error = "cannot start " + Binary(), false);
    }
    const std::regex listening(R"(event=listening host=\S+ port=(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = ReadFile(_logFile).substr(logStart);
        std::smatch match;
        if (std::regex_search(log, match, listening)) {
            _port = std::stoi(match[1]);
            return true;
        }
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return (*error = "the service exited at start: " + log, false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *error = "the service did not report listening: " + Log();
    Stop();
    return false;
}

void ServerProcess::Stop() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(_pid, SIGKILL);
            waitpid(_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _pid = -1;
}

std::string ServerProcess::Url() const {
    return "ws://127.0.0.1:" + std::to_string(_port) + "/.ws?v=5&ns=quizmap";
}

std::string ServerProcess::Token() const {
    std::string token = ReadFile(_dataDir + "/dev-token");
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

std::string ServerProcess::Log() const { return ReadFile(_logFile); }

}  // namespace cloudtest
