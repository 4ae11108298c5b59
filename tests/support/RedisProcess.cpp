// A private redis-server on loopback (see RedisProcess.h).
#include "support/RedisProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

// Runs one redis-server child for each RedisProcess object. Start() picks a loopback port, spawns
// the server on it and polls until a TCP connection is accepted; a server that exits or stays
// silent leads to another attempt on a newly chosen port. _pid and _port carry the state between
// calls, and Stop() hands _pid to EndProcess, which sets it back to -1.
extern char** environ;

namespace testsupport {
namespace {

constexpr const char* kBinary = "/usr/bin/redis-server";

// Leaves sin_port at 0, so bind() lets the kernel choose an unused port, and getsockname() reads
// that choice back. Returns 0 when a step fails.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool RedisProcess::Installed() { return std::filesystem::exists(kBinary); }

RedisProcess::~RedisProcess() { Stop(); }

bool RedisProcess::Start(std::string* error) {
    if (!Installed()) return (*error = NotInstalled(), false);
    if (_folder.Path().empty()) return (*error = "no temporary folder for redis", false);
    Stop();
    // A port found free may be taken before redis binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        _port = FreePort();
        std::vector<std::string> args = {kBinary,   "--port",  std::to_string(_port), "--bind",     "127.0.0.1",
                                         "--save",  "",        "--appendonly",        "no",         "--dir",
                                         _folder.Path(), "--logfile", _folder.Path() + "/redis.log", "--daemonize", "no"};
        // argv points into the strings of `args`, so `args` must stay alive and unchanged until
        // posix_spawn returns. The closing nullptr marks the end of the list.
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, kBinary, nullptr, nullptr, argv.data(), environ) != 0) {
            _pid = -1;
            return (*error = "cannot start redis-server", false);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Accepts(_port)) return true;
            int status = 0;
            // WNOHANG keeps the poll from blocking. A match means the server has exited and is now
            // reaped, so its pid must be forgotten before Stop() could signal it.
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After a timeout the child is still running and must end before the next attempt
        // overwrites _pid.
        Stop();
    }
    *error = "redis-server did not start: " + ReadFile(_folder.Path() + "/redis.log");
    return false;
}

void RedisProcess::Stop() { EndProcess(_pid); }

}  // namespace testsupport
