// Played in its window (not under the driver), the game and its embedded
// cloud service run on the real clock: time spent minimised or in a slow
// frame is not lost. The game runs windowed under SDL's dummy drivers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "online/HttpClient.h"
#include "support/TestPaths.h"

// Starts the game binary as a child process, reads from its stderr log which port the embedded
// service listens on, then asks that service for its time over HTTP. PlayedGame holds the process
// from spawn to kill, and its log goes to a scratch file that the test polls through ReadText. The
// port is known only once the listening line has appeared, and the game object must stay alive
// until the answer is in.
extern char** environ;

namespace shelltest {
namespace {

// Opens the file afresh on each call, so a poll sees what was written since the last one; a file
// that does not exist yet reads as empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game in its window, played (no driver); ended by the destructor.
class PlayedGame {
public:
    PlayedGame(const std::string& dataDir, const std::string& stderrFile) {
        std::vector<std::string> args = {testsupport::GameBinary().string(), "--data-dir", dataDir};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not grow or change before the
        // spawn; the null entry ends the list.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // Inherited SDL_ variables are dropped so that a developer's own settings cannot
            // compete with the three dummy drivers above.
            if (entry.rfind("SDL_", 0) != 0) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PlayedGame() {
        // A failed spawn leaves -1, and kill(-1) would signal every process the user may signal.
        if (_pid <= 0) return;
        kill(_pid, SIGKILL);
        int status = 0;
        waitpid(_pid, &status, 0);
    }
    [[nodiscard]] bool Running() {
        int status = 0;
        // With WNOHANG, waitpid returns 0 as long as the child has not ended.
        return _pid > 0 && waitpid(_pid, &status, WNOHANG) == 0;
    }

private:
    pid_t _pid = -1;
};

TEST(PlayClock, TheEmbeddedServiceOfAPlayedGameRunsOnTheRealClock) {
    TempFolder data;
    TempFolder scratch;
    const std::string err = scratch.Path() + "/game.err";
    PlayedGame game(data.Path(), err);

    // The embedded service says how it runs when it starts listening.
    const std::regex listening(R"(event=listening host=\S+ port=(\d+) \S+ test_clock=(\w+))");
    std::smatch match;
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        log = ReadText(err);
        // The match keeps iterators into log, so log must stay unchanged once the search succeeds;
        // the break sees to that.
        if (std::regex_search(log, match, listening)) break;
        ASSERT_TRUE(game.Running()) << "the game ended: " << log;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(match.empty()) << "no embedded service: " << log;
    EXPECT_EQ(match[2], "false") << "a played game's service must not run on a virtual clock";

    // Its clock is the real one.
    online::HttpRequest request;
    request.port = match[1];
    request.target = "/.admin/clock";
    std::string token = ReadText(data.Path() + "/cloud/admin-token");
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    request.headers.emplace_back("Authorization", "Bearer " + token);
    online::HttpClient http;
    // Shared with the callback, so the promise still exists if an answer comes after the wait
    // below has given up.
    auto answer = std::make_shared<std::promise<online::HttpResponse>>();
    auto future = answer->get_future();
    http.Send(request, [answer](online::HttpResponse r) { answer->set_value(std::move(r)); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const online::HttpResponse response = future.get();
    ASSERT_EQ(response.status, 200) << response.error << response.body;
    const nlohmann::json clock = nlohmann::json::parse(response.body, nullptr, false);
    // The default is true, so an answer without the field fails instead of passing unnoticed.
    EXPECT_EQ(clock.value("virtual", true), false) << response.body;
    const long long realNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    // Both values are milliseconds, so the clocks may differ by five seconds.
    EXPECT_NEAR(static_cast<double>(clock.value("now", 0LL)), static_cast<double>(realNow), 5000.0);
}

}  // namespace
}  // namespace shelltest
