// One process per data folder: a second game on the folder of a running
// game, and a second service on the folder of a running (or embedded)
// service, say which folder is taken and exit without touching it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "support/TestPaths.h"

extern char** environ;

namespace shelltest {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct Finished {
    bool exited = false;  // ended by itself within the limit
    int code = -1;
    std::string stderrText;
};

// Runs `args` with standard input empty, standard error to a file; waits
// (real time, bounded) for the process to end by itself.
Finished RunToEnd(std::vector<std::string> args, const std::string& stderrFile) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Finished result;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exited = WIFEXITED(status);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(stderrFile);
    std::stringstream text;
    text << in.rdbuf();
    result.stderrText = text.str();
    return result;
}

// Every file under `folder` with its contents, to see that a refused copy
// changed nothing (the running game's own log may grow meanwhile).
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "quizmap.log") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return files;
}

std::string Binary(const char* name) { return (testsupport::BinaryDir() / "app" / name).string(); }

class DataFolderLock : public testing::Test {
protected:
    // Starts the game on `data` (its own embedded service) and steps it
    // until the player is signed in, so every file of the folder is in use.
    void StartSignedIn(GameProcess& game, const std::string& data) {
        std::string error;
        ASSERT_TRUE(game.Start({"--data-dir", data, "--lang", "en_US.UTF-8"}, &error)) << error;
        for (int i = 0; i < 240; ++i) {
            const json save = game.Send({{"cmd", "save"}});
            if (save.value("loaded", false) && !save.value("userId", "").empty()) return;
            ASSERT_TRUE(game.Send({{"cmd", "step"}, {"seconds", 0.5}}).value("ok", false));
        }
        FAIL() << "the first game did not sign in";
    }

    TempFolder data;
    TempFolder scratch;
};

TEST_F(DataFolderLock, ASecondGameOnTheSameFolderSaysSoAndTouchesNothing) {
    GameProcess first;
    StartSignedIn(first, data.Path());
    const auto before = Contents(data.Path());
    ASSERT_TRUE(before.count("auth.json") == 1 && before.count("State.json") == 1) << "the first game saved nothing";

    const Finished second = RunToEnd({Binary("quizmap"), "--headless", "--driver", "--data-dir", data.Path()},
                                     scratch.Path() + "/second.err");
    ASSERT_TRUE(second.exited) << "the second copy did not end by itself";
    EXPECT_NE(second.code, 0);
    EXPECT_NE(second.stderrText.find(data.Path()), std::string::npos) << second.stderrText;
    EXPECT_NE(second.stderrText.find("in use"), std::string::npos) << second.stderrText;

    // The first game still owns its files: the same player, nothing rewritten
    // by the second copy (the first is not stepped meanwhile).
    EXPECT_EQ(Contents(data.Path()), before);
    first.Quit();

    // Once the first copy has ended, the folder is free again.
    GameProcess again;
    StartSignedIn(again, data.Path());
    again.Quit();
}

TEST_F(DataFolderLock, AServiceOnTheFolderOfARunningOrEmbeddedServiceRefusesToStart) {
    struct Case {
        const char* what;
        bool embedded;
    };
    for (const Case c : {Case{"a running quizmap-cloud", false}, Case{"the game's embedded service", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        CloudProcess service;
        GameProcess game;
        std::string cloudData;
        if (c.embedded) {
            StartSignedIn(game, folder.Path());
            cloudData = folder.Path() + "/cloud";
        } else {
            std::string error;
            ASSERT_TRUE(service.Start(&error)) << error;
            cloudData = fs::path(service.AdminTokenFile()).parent_path().string();
        }
        const auto before = Contents(cloudData);
        const Finished second = RunToEnd({Binary("quizmap-cloud"), "--listen", "127.0.0.1:0", "--data-dir", cloudData},
                                         scratch.Path() + "/service.err");
        ASSERT_TRUE(second.exited) << "the second service did not end by itself";
        EXPECT_NE(second.code, 0);
        EXPECT_NE(second.stderrText.find(cloudData), std::string::npos) << second.stderrText;
        EXPECT_NE(second.stderrText.find("in use"), std::string::npos) << second.stderrText;
        EXPECT_EQ(Contents(cloudData), before);
        if (c.embedded) game.Quit();
    }
}

}  // namespace
}  // namespace shelltest
