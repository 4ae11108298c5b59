// The quizmap-cloud executable as a process on 127.0.0.1: what only a real
// process shows — a standard error that nobody reads, the stop signal, the
// open-file limit it starts with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;

// The service with its standard error on a pipe. The test reads the pipe
// only until the service says it listens (or exits); after that nobody reads
// it, as with a log collector that hangs.
class Service {
public:
    struct Options {
        std::vector<std::string> args;
        rlim_t fileLimit = 0;      // soft RLIMIT_NOFILE of the child; 0 leaves it
        rlim_t fileLimitHard = 0;
    };

    explicit Service(const Options& options) {
        dir = fs::temp_directory_path() / ("quizmap-process-" + std::to_string(std::random_device{}()));
        int fds[2];
        if (::pipe(fds) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            if (options.fileLimit) {
                rlimit limit{options.fileLimit, options.fileLimitHard ? options.fileLimitHard : options.fileLimit};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            const std::string bin = testsupport::CloudBinary().string();
            std::vector<std::string> args = {bin, "--listen", "127.0.0.1:0", "--data-dir", dir.string()};
            args.insert(args.end(), options.args.begin(), options.args.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(bin.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        _stderr = fds[0];
        // Until "listening" (or the end of the output: a refused start).
        char buf[512];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port == 0 && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(_stderr, buf, sizeof buf);
            if (n <= 0) break;
            output.append(buf, static_cast<std::size_t>(n));
            const auto at = output.find(" port=");
            if (output.find("event=listening") != std::string::npos && at != std::string::npos) {
                port = static_cast<std::uint16_t>(std::stoi(output.substr(at + 6)));
            }
        }
        std::ifstream(dir / "dev-token") >> token;
    }
    ~Service() {
        if (_pid > 0 && !_exited) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_stderr >= 0) ::close(_stderr);
        fs::remove_all(dir);
    }

    // SIGTERM, then waits at most `seconds` for the exit; false if it did not.
    bool stop(int seconds, int* status = nullptr) {
        ::kill(_pid, SIGTERM);
        return waitExit(seconds, status);
    }
    bool waitExit(int seconds, int* status = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int s = 0;
            if (::waitpid(_pid, &s, WNOHANG) == _pid) {
                _exited = true;
                if (status) *status = s;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The rest of standard error (once the process has exited).
    std::string drain() {
        ::fcntl(_stderr, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(_stderr, buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
        return output;
    }

    fs::path dir;
    std::uint16_t port = 0;
    std::string token;
    std::string output;

private:
    pid_t _pid = -1;
    int _stderr = -1;
    bool _exited = false;
};

TEST(ServiceProcess, AStuckStandardErrorNeitherStallsServingNorStopping) {
    Service service({});
    ASSERT_NE(service.port, 0) << service.output;
    // Each connection logs a few lines; far more than the pipe holds.
    for (int i = 0; i < 600; ++i) {
        try {
            RawClient client(service.port);
            ASSERT_TRUE(client.authenticate(service.token)) << "connection " << i;
        } catch (const std::exception& e) {
            FAIL() << "connection " << i << " was not served: " << e.what();
        }
    }
    RawClient client(service.port);
    ASSERT_TRUE(client.authenticate(service.token));
    client.request(1, "p", {{"p", "/still"}, {"d", "here"}});
    const auto reply = client.awaitReply(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["s"], "ok");
    int status = 0;
    EXPECT_TRUE(service.stop(8, &status)) << "SIGTERM did not stop the service";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ServiceProcess, TheOpenFileLimitIsRaisedForMaxConnectionsOrTheStartRefused) {
    {
        Service service({.args = {"--max-connections", "2000"}, .fileLimit = 256, .fileLimitHard = 4096});
        ASSERT_NE(service.port, 0) << service.output;
        EXPECT_NE(service.output.find("event=file_limit_raised from=256 to=2064"), std::string::npos) << service.output;
        EXPECT_TRUE(service.stop(8));
    }
    {
        Service service({.args = {"--max-connections", "2000"}, .fileLimit = 256, .fileLimitHard = 256});
        EXPECT_EQ(service.port, 0);
        int status = 0;
        ASSERT_TRUE(service.waitExit(8, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        EXPECT_NE(service.drain().find("max-connections 2000 needs 2064 open files, but the hard limit is 256"),
                  std::string::npos)
            << service.output;
    }
}

}  // namespace
