// Child processes of the end-to-end tests (see ChildProcess.h).
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace shelltest {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void EndProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
}

std::vector<char*> Argv(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quizmap-shell-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) _path = buffer.data();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
}

CloudProcess::CloudProcess() : _logFile(_data.Path() + "/server.log") {}

CloudProcess::~CloudProcess() { Stop(); }

bool CloudProcess::Start(std::string* error) {
    const std::string binary = std::string(QUIZMAP_BINARY_DIR) + "/app/quizmap-cloud";
    if (!std::filesystem::exists(binary)) return (*error = binary + " is not built", false);
    std::vector<std::string> args = {binary, "--listen", "127.0.0.1:" + std::to_string(_port), "--data-dir",
                                     _data.Path() + "/cloud", "--journal-fsync", "false"};
    std::vector<char*> argv = Argv(args);
    const std::size_t logStart = ReadFile(_logFile).size();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _pid = -1;
        return (*error = "cannot start " + binary, false);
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

void CloudProcess::Stop() { EndProcess(_pid); }

std::string CloudProcess::Url() const { return "ws://127.0.0.1:" + std::to_string(_port); }

std::string CloudProcess::Log() const { return ReadFile(_logFile); }

GameProcess::~GameProcess() { Stop(); }

bool GameProcess::Start(const std::vector<std::string>& extra, std::string* error) {
    const std::string binary = std::string(QUIZMAP_BINARY_DIR) + "/app/quizmap";
    if (!std::filesystem::exists(binary)) return (*error = binary + " is not built", false);
    std::vector<std::string> args = {binary, "--headless", "--driver"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv = Argv(args);
    int toGame[2];
    int fromGame[2];
    if (pipe2(toGame, O_CLOEXEC) != 0 || pipe2(fromGame, O_CLOEXEC) != 0) return (*error = "pipe", false);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toGame[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromGame[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toGame[0]);
    close(fromGame[1]);
    _in = toGame[1];
    _out = fromGame[0];
    if (rc != 0) {
        _pid = -1;
        return (*error = "cannot start " + binary, false);
    }
    return true;
}

nlohmann::json GameProcess::Send(const nlohmann::json& command, std::chrono::milliseconds limit) {
    const auto fail = [](const std::string& why) { return nlohmann::json{{"ok", false}, {"error", "driver: " + why}}; };
    if (_pid <= 0) return fail("the game is not running");
    const std::string line = command.dump() + "\n";
    if (write(_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return fail("cannot write");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::size_t end = _buffer.find('\n');
        if (end != std::string::npos) {
            const std::string answer = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
            return parsed.is_discarded() ? fail("not JSON: " + answer) : parsed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("no answer in time");
        pollfd p{_out, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(_out, chunk, sizeof chunk);
        if (n <= 0) return fail("the game ended");
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void GameProcess::Quit() {
    if (_pid <= 0) return;
    Send({{"cmd", "quit"}}, std::chrono::milliseconds(30000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(_pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (waitpid(_pid, &status, WNOHANG) != 0) _pid = -1;
    Stop();
}

void GameProcess::Stop() {
    EndProcess(_pid);
    if (_in >= 0) close(_in);
    if (_out >= 0) close(_out);
    _in = _out = -1;
}

}  // namespace shelltest
