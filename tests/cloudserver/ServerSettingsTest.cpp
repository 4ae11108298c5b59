// Flags, the config file and their errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cloud/server/ServerSettings.h"
#include "support/ChildProcess.h"

namespace {

using cloud::ServerSettings;

TEST(ServerSettings, FlagsOverrideTheConfigFile) {
    const testsupport::TempFolder folder("quizmap-cloud-settings-test");
    const auto file = std::filesystem::path(folder.Path()) / "settings.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before parse reads it.
    std::ofstream(file) << R"({"listen": "0.0.0.0:7000", "journal-fsync": false, "max-listens": 5, "data-dir": "from-file"})";
    ServerSettings s;
    // Starts as true so that the check below proves parse resets it.
    bool help = true;
    // --data-dir stands before --config and still wins, so precedence does not depend on argument
    // order. The list also mixes the forms "--flag value", "--flag=value" and a bare switch.
    const auto error = s.parse({"--data-dir", "from-flag", "--config", file.string(), "--test-clock", "--max-depth=20"}, &help);
    ASSERT_FALSE(error) << *error;
    EXPECT_FALSE(help);
    EXPECT_EQ(s.host, "0.0.0.0");
    EXPECT_EQ(s.port, 7000);
    EXPECT_FALSE(s.journalFsync);
    EXPECT_EQ(s.maxListensPerConnection, 5u);
    EXPECT_EQ(s.dataDir, "from-flag");
    EXPECT_TRUE(s.testClock);
    EXPECT_EQ(s.tree.maxDepth, 20u);
    // No token file is named, so the path follows the final data directory, not the one from the
    // file.
    EXPECT_EQ(s.devTokenPath(), "from-flag/dev-token");
}

TEST(ServerSettings, RejectsBadValues) {
    // Among these are an address without a port, a port above 65535, a quota of zero, a flag whose
    // value is missing and a word that is no flag.
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "nohost"}, {"--listen", "h:99999"}, {"--max-listens", "-1"}, {"--max-listens", "0"},
        {"--journal-fsync", "maybe"}, {"--unknown"}, {"stray"}, {"--data-dir"}, {"--config", "/no/such/file.json"},
    };
    for (const auto& args : bad) {
        ServerSettings s;
        // parse returns a value only on error, and accepts a null help pointer.
        EXPECT_TRUE(s.parse(args, nullptr)) << args[0];
    }
}

TEST(ServerSettings, HelpNamesEverySetting) {
    const std::string help = ServerSettings::helpText();
    // Kept by hand: a new flag is checked only once it is added here. The last entry is a plain
    // word, not a flag.
    for (const char* flag : {"--listen", "--data-dir", "--config", "--test-clock", "--require-auth", "--journal-fsync",
                             "--snapshot-every", "--max-message-bytes", "--max-send-queue-bytes", "--max-listens",
                             "--max-connections", "--max-depth", "--max-key-bytes", "--dev-token-file",
                             "--admin-token-file", "--max-player-message-bytes", "--max-unauthenticated-message-bytes",
                             "--max-total-send-queue-bytes", "--max-queries-per-location", "--max-pending-requests",
                             "--pending-stall-ms", "--max-connections-per-address", "--max-unauthenticated-share",
                             "--handshake-timeout-ms", "--auth-timeout-ms", "admin"}) {
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
    }
}

}  // namespace
