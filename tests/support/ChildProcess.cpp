// Child processes of the tests (see ChildProcess.h).
#include "support/ChildProcess.h"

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

#include "support/TestPaths.h"

// POSIX leaves this declaration to the program. It hands the test's own environment to the
// service, to admin commands and to a driver started with an empty env list.
extern char** environ;

namespace testsupport {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the caller's
// strings, so that vector must stay alive and unchanged until the spawn call returns.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Has the ok field of a refused command, so a caller that checks ok handles driver failures the
// same way; the "driver: " prefix tells them apart.
nlohmann::json DriverError(const std::string& why) {
    return nlohmann::json{{"ok", false}, {"error", "driver: " + why}};
}

}  // namespace

// A file that is missing or cannot be opened gives an empty string, which lets Start measure a log
// that does not exist yet as size 0.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Strips line ends from the end of the text only; a file with several lines keeps its inner
// breaks.
std::string ReadLine(const std::string& path) {
    std::string text = ReadFile(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// mkdtemp replaces the X characters in the string itself, so pattern holds the real name only
// after success. On failure _path is left empty.
TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
}

TempFolder::~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
}

// Asks the process to end, kills it once the grace time is over, and reaps it in either case so
// that no zombie remains. Setting the caller's pid to -1 makes a second call do nothing.
void EndProcess(pid_t& pid, std::chrono::milliseconds grace) {
    // kill treats 0 and negative numbers as process groups or as every reachable process, so such
    // a value must never get through.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);  // a suspended process takes the signal only once it runs
    const auto deadline = SteadyClock::now() + grace;
    int status = 0;
    // With WNOHANG, 0 means the child is still running; any other result ends the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (SteadyClock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = -1;
}

// [SECTION] the cloud service

ServiceProcess::~ServiceProcess() { Stop(); }

// Returns only once the service has logged its port, so a caller can connect straight away. On
// failure it returns false with the reason in *error, which must not be null, and no service is
// left running.
bool ServiceProcess::Start(const std::string& dataDir, const std::string& logFile,
                           const std::vector<std::string>& extra, std::string* error,
                           std::chrono::milliseconds limit) {
    const std::string binary = CloudBinary().string();
    if (dataDir.empty()) return (*error = "no data folder", false);
    if (!std::filesystem::exists(binary)) return (*error = binary + " is not built", false);
    // A running service has to end before _pid is overwritten, or nothing could stop it later.
    Stop();
    _logFile = logFile;
    // The port found by the last successful start is asked for again, so a restarted service keeps
    // its address.
    std::vector<std::string> args = {binary,     "--listen", "127.0.0.1:" + std::to_string(_port),
                                     "--data-dir", dataDir,  "--journal-fsync",
                                     "false"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv = Pointers(args);

    // Only what this start writes counts: the log may hold earlier runs.
    const std::size_t logStart = ReadFile(_logFile).size();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending keeps the earlier runs in the log, which the logStart offset relies on.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        _pid = -1;
        return (*error = "cannot start " + binary, false);
    }
    const std::regex listening(R"(event=listening host=\S+ port=(\d+))");
    const auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
        const std::string log = ReadFile(_logFile).substr(logStart);
        std::smatch match;
        if (std::regex_search(log, match, listening)) {
            _port = std::stoi(match[1]);
            return true;
        }
        int status = 0;
        // An early exit is noticed here instead of after the full limit. This call has already
        // reaped the child, so _pid is cleared before anything could signal a number the system
        // may reuse.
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

void ServiceProcess::Stop() { EndProcess(_pid); }

// SIGSTOP cannot be caught or ignored, so the service freezes with its connections still open
// until Resume. Stop works on a frozen service too, as EndProcess continues it.
void ServiceProcess::Suspend() {
    if (_pid > 0) kill(_pid, SIGSTOP);
}

void ServiceProcess::Resume() {
    if (_pid > 0) kill(_pid, SIGCONT);
}

// [SECTION] a program under the driver

DriverProcess::~DriverProcess() { Stop(); }

// args[0] is the path of the program and also its first argument. It returns as soon as the
// program is spawned, without waiting for it to be ready; the first Send does that.
bool DriverProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& logFile, std::string* error) {
    if (args.empty()) return (*error = "no program", false);
    if (!std::filesystem::exists(args[0])) return (*error = args[0] + " is not built", false);
    Stop();
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<std::string> envStrings = env;
    std::vector<char*> envp = Pointers(envStrings);
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these ends out of other children, which could otherwise hold a pipe open
    // after this one ends. The dup2 copies lose the flag, so the program still gets its stdin and
    // stdout.
    if (pipe2(toChild, O_CLOEXEC) != 0) return (*error = "pipe", false);
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return (*error = "pipe", false);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    if (logFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // A non-empty env replaces the whole environment instead of adding to it.
    const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends: while it held the write end of fromChild, read would
    // never report the end of output after the program exits.
    close(toChild[0]);
    close(fromChild[1]);
    _in = toChild[1];
    _out = fromChild[0];
    // A partial answer of an earlier run must not be joined to the first answer of this one.
    _buffer.clear();
    // The pipe ends are already stored in the members, so Stop closes them; with _pid at -1 it
    // signals nothing.
    if (rc != 0) {
        _pid = -1;
        Stop();
        return (*error = "cannot start " + args[0], false);
    }
    return true;
}

// Sends one line of JSON and waits for one line back. dump escapes line breaks inside strings, so
// the newline marks the end of the command. Failures come back as a DriverError value, not as an
// exception.
nlohmann::json DriverProcess::Send(const nlohmann::json& command, std::chrono::milliseconds limit) {
    if (_pid <= 0 || _in < 0) return DriverError("the game is not running");
    const std::string line = command.dump() + "\n";
    if (write(_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return DriverError("cannot write");
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
        // The buffer is searched before reading, because one read can bring part of an answer or
        // more than one; what follows the newline stays for the next call.
        if (const std::size_t end = _buffer.find('\n'); end != std::string::npos) {
            const std::string answer = _buffer.substr(0, end);
            _buffer.erase(0, end + 1);
            // The false argument turns a parse error into a discarded value instead of an
            // exception.
            const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
            return parsed.is_discarded() ? DriverError("not JSON: " + answer) : parsed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) return DriverError("no answer in time");
        pollfd p{_out, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline check decides
        // whether to give up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(_out, chunk, sizeof chunk);
        if (n <= 0) return DriverError("the game ended");
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Waits for the program to end by itself and sends no signal. -1 means that a signal ended it,
// that the limit passed or that nothing was running. After a timeout _pid is kept, so Stop can
// still end the program.
int DriverProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    while (_pid > 0 && SteadyClock::now() < deadline) {
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Closing the input first lets the program see the end of its commands. Its output stays open
// until it has ended, so a last write does not hit a broken pipe.
void DriverProcess::Stop() {
    if (_in >= 0) close(_in);
    _in = -1;
    EndProcess(_pid);
    if (_out >= 0) close(_out);
    _out = -1;
}

// Runs one admin command against the service on this port and blocks until it exits, without a
// time limit. command must not be empty, as its first word goes into the failure text; error and
// output may be null.
bool RunCloudAdmin(int port, const std::string& dataDir, const std::vector<std::string>& command, std::string* error,
                   std::string* output) {
    std::vector<std::string> args = {CloudBinary().string(), "admin", "--server", "127.0.0.1:" + std::to_string(port),
                                     "--data-dir", dataDir};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv = Pointers(args);
    const std::string outputFile = dataDir + "/admin.out";
    const std::string errorFile = dataDir + "/admin.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The output file is emptied for each command, so *output holds this command's text alone.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output != nullptr ? outputFile.c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error != nullptr) *error = "cannot run the admin command";
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (output != nullptr) *output = ReadFile(outputFile);
    // The exit code means something only after a normal exit, so a command ended by a signal
    // counts as failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (error != nullptr) *error = "admin " + command.front() + " failed: " + ReadFile(errorFile);
    return false;
}

}  // namespace testsupport
