#include "GameWindowProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace render_test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

json DriverError(const std::string& text) { return json{{"ok", false}, {"error", "driver: " + text}}; }

}  // namespace

GameWindowProcess::~GameWindowProcess() { Stop(); }

bool GameWindowProcess::Start(const std::vector<std::string>& args, const std::string& logFile, std::string& error,
                              const std::vector<std::string>& extraEnv) {
    std::vector<std::string> all = {std::string(QUIZMAP_BINARY_DIR) + "/app/quizmap"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The first entry of a name wins: the test's own entries come first.
    std::vector<std::string> env = extraEnv;
    for (const char* fixed : {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"})
        env.emplace_back(fixed);
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "SDL_", 4) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int toGame[2];
    int fromGame[2];
    if (pipe2(toGame, O_CLOEXEC) != 0 || pipe2(fromGame, O_CLOEXEC) != 0) return (error = "pipe", false);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toGame[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromGame[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(toGame[0]);
    close(fromGame[1]);
    _in = toGame[1];
    _out = fromGame[0];
    if (rc != 0) {
        _pid = -1;
        return (error = std::string("cannot start ") + argv[0], false);
    }
    return true;
}

json GameWindowProcess::Send(const json& command, std::chrono::milliseconds limit) {
    if (_pid < 0) return DriverError("the game is not running");
    const std::string line = command.dump() + "\n";
    if (write(_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return DriverError("write failed");
    const auto deadline = Clock::now() + limit;
    while (true) {
        if (const auto end = _buffer.find('\n'); end != std::string::npos) {
            const std::string answer = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            json parsed = json::parse(answer, nullptr, false);
            return parsed.is_discarded() ? DriverError("not JSON: " + answer) : parsed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return DriverError("no answer in time");
        pollfd fd{_out, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(_out, chunk, sizeof chunk);
        if (n <= 0) return DriverError("the game ended");
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

int GameWindowProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (_pid > 0 && Clock::now() < deadline) {
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void GameWindowProcess::Stop() {
    if (_in >= 0) close(_in);
    _in = -1;
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        for (int i = 0; i < 100 && waitpid(_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(_pid, nullptr, WNOHANG) == 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    _pid = -1;
    if (_out >= 0) close(_out);
    _out = -1;
}

}  // namespace render_test
