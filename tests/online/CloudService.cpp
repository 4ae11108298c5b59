// Running quizmap-cloud for the session tests (see CloudService.h).
#include "CloudService.h"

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

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

extern char** environ;

namespace onlinetest {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string Binary() { return std::string(QUIZMAP_BINARY_DIR) + "/app/quizmap-cloud"; }

}  // namespace

CloudService::CloudService() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quizmap-online-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) _dataDir = pattern;
    _logFile = _dataDir + "/service.log";
}

CloudService::~CloudService() {
    Stop();
    std::error_code ignored;
    if (!_dataDir.empty()) std::filesystem::remove_all(_dataDir, ignored);
}

bool CloudService::Start(const Options& options, std::string* error) {
    if (_dataDir.empty()) return (*error = "no temporary folder", false);
    if (!std::filesystem::exists(Binary())) return (*error = Binary() + " is not built", false);
    std::vector<std::string> args = {Binary(),        "--listen",        "127.0.0.1:" + std::to_string(_port),
                                     "--data-dir",    _dataDir,          "--journal-fsync",
                                     "false",         "--require-auth",  options.requireAuth ? "true" : "false"};
    if (options.testClock) args.push_back("--test-clock");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const std::size_t logStart = ReadText(_logFile).size();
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
        const std::string log = ReadText(_logFile).substr(logStart);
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

void CloudService::Suspend() {
    if (_pid > 0) kill(_pid, SIGSTOP);
}

void CloudService::Resume() {
    if (_pid > 0) kill(_pid, SIGCONT);
}

void CloudService::Stop() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    kill(_pid, SIGCONT);  // a suspended service takes the signal only once it runs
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

std::string CloudService::Url() const { return "ws://127.0.0.1:" + std::to_string(_port) + "/.ws?v=5&ns=quizmap"; }

std::string CloudService::DevToken() const { return Trimmed(ReadText(_dataDir + "/dev-token")); }

std::string CloudService::Log() const { return ReadText(_logFile); }

bool CloudService::SetServerClock(std::int64_t milliseconds, std::string* error) {
    std::string body;
    const std::string admin = "Bearer " + Trimmed(ReadText(_dataDir + "/admin-token"));
    const int status = Http("POST", "/.admin/clock", "application/json", "{\"set\":" + std::to_string(milliseconds) + "}",
                            &body, admin);
    if (status == 200) return true;
    *error = "clock not set: HTTP " + std::to_string(status) + " " + body;
    return false;
}

bool CloudService::AdminSet(const std::string& path, const std::string& json, std::string* error) {
    return Admin({"set", path, json}, error);
}

bool CloudService::Admin(const std::vector<std::string>& command, std::string* error) {
    std::vector<std::string> args = {Binary(), "admin", "--server", "127.0.0.1:" + std::to_string(_port),
                                     "--data-dir", _dataDir};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (_dataDir + "/admin.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return (*error = "cannot run the admin command", false);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *error = "admin " + command.front() + " failed: " + ReadText(_dataDir + "/admin.log");
    return false;
}

int CloudService::Http(const std::string& method, const std::string& target, const std::string& contentType,
                       const std::string& requestBody, std::string* body, const std::string& authorization) const {
    namespace beast = boost::beast;
    namespace http = beast::http;
    try {
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                      static_cast<unsigned short>(_port)));
        http::request<http::string_body> request(method == "POST" ? http::verb::post : http::verb::get, target, 11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(_port));
        if (!contentType.empty()) request.set(http::field::content_type, contentType);
        if (!authorization.empty()) request.set(http::field::authorization, authorization);
        request.body() = requestBody;
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        *body = response.body();
        return static_cast<int>(response.result_int());
    } catch (const std::exception& e) {
        *body = e.what();
        return 0;
    }
}

int CloudService::UnusedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

}  // namespace onlinetest
