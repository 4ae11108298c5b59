// A journal damaged in the middle, end to end with the real service: the
// start is refused naming the offset, "admin journal check" reports it and
// "admin journal salvage" brings back every readable record.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "CloudProcess.h"
#include "RawClient.h"
#include "cloud/server/Journal.h"
#include "support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the real server and its admin commands as child processes against one data folder and
// judges them by exit status, printed text and the bytes of the journal. The first test writes
// records through a client, damages one while the server is stopped, then follows refusal, check,
// salvage and restart. The second shows that a running server keeps both another server and a
// salvage out of its folder.
struct AdminRun {
    int status = -1;
    std::string output;
};

// Standard error is merged into the output so that messages from either stream can be searched.
// The arguments pass through a shell unquoted, so paths must not contain spaces. Status stays -1
// if the command could not be started or did not exit normally.
AdminRun runAdmin(const std::string& args) {
    const std::string command = testsupport::CloudBinary().string() + " admin journal " + args + " 2>&1";
    AdminRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JournalAdmin, DamageInTheMiddleRefusesTheStartAndSalvageRecoversTheRest) {
    const fs::path base = fs::temp_directory_path() / ("quizmap-journal-admin-" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
    const fs::path data = base / "data";
    CloudProcess server(data.string(), (base / "server.log").string());
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    {
        RawClient client(server.port());
        ASSERT_TRUE(client.authenticate(server.devToken()));
        // Waiting for each reply keeps the order fixed: record i holds /ki, so damage to record 3
        // must cost exactly k3.
        for (int i = 1; i <= 5; ++i) {
            client.request(i, "p", {{"p", "/k" + std::to_string(i)}, {"d", i}});
            ASSERT_EQ((*client.awaitReply(i))["s"], "ok");
        }
    }
    // The server has to be down before the test rewrites the journal beneath it.
    server.stop();

    // One flipped bit in record 3's payload.
    const fs::path journal = cloud::Journal::journalPath(data.string());
    std::string bytes = readAll(journal);
    std::size_t offset = cloud::Journal::kHeaderBytes;
    for (int record = 1; record < 3; ++record) {
        // The first byte of a record is taken as its payload length, which holds while payloads
        // stay under 256 bytes. The cast keeps lengths above 127 from turning negative. After two
        // steps the offset is at the start of record 3.
        offset += cloud::Journal::kRecordHeaderBytes + static_cast<unsigned char>(bytes[offset]);
    }
    const std::string damaged = [&] {
        std::string b = bytes;
        // The change hits the fifth payload byte and leaves the record header alone, so the length
        // still leads to record 4 and the records behind the damage can be found.
        b[offset + cloud::Journal::kRecordHeaderBytes + 4] ^= 0x02;
        return b;
    }();
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << damaged;

    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error.find("damaged at byte offset " + std::to_string(offset)), std::string::npos) << error;
    EXPECT_EQ(readAll(journal), damaged) << "a refused start must not change the journal";

    const AdminRun check = runAdmin("check --data-dir " + data.string());
    // Check exits with 1 for a damaged journal and, after the salvage below, with 0.
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find("damaged: byte offset " + std::to_string(offset)), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("readable records: 4"), std::string::npos) << check.output;

    const AdminRun salvage = runAdmin("salvage --data-dir " + data.string());
    EXPECT_EQ(salvage.status, 0) << salvage.output;
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(data)) {
        // The rest of the file name is not known here, so the folder is searched by prefix;
        // rfind() with position 0 matches only at the start. The copy must equal the damaged bytes
        // exactly.
        if (entry.path().filename().string().rfind("journal.qmj.damaged-", 0) == 0) kept = readAll(entry.path()) == damaged;
    }
    EXPECT_TRUE(kept) << "the damaged file is not kept";
    EXPECT_EQ(runAdmin("check --data-dir " + data.string()).status, 0);

    ASSERT_TRUE(server.start(&error)) << error;
    RawClient client(server.port());
    ASSERT_TRUE(client.authenticate(server.devToken()));
    client.request(1, "g", {{"p", "/"}, {"q", json::object()}});
    EXPECT_EQ((*client.awaitReply(1))["d"], json({{"k1", 1}, {"k2", 2}, {"k4", 4}, {"k5", 5}}));
    // New writes follow the salvaged records, and survive a restart.
    client.request(2, "p", {{"p", "/k6"}, {"d", 6}});
    EXPECT_EQ((*client.awaitReply(2))["s"], "ok");
    // Restarting makes the next read come from what was stored, not from the memory of the process
    // that took the write.
    server.stop();
    ASSERT_TRUE(server.start(&error)) << error;
    RawClient after(server.port());
    ASSERT_TRUE(after.authenticate(server.devToken()));
    after.request(1, "g", {{"p", "/"}, {"q", json::object()}});
    EXPECT_EQ((*after.awaitReply(1))["d"], json({{"k1", 1}, {"k2", 2}, {"k4", 4}, {"k5", 5}, {"k6", 6}}));
    server.stop();
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

TEST(JournalAdmin, ASecondProcessOnTheSameDataFolderIsRefused) {
    const fs::path base = fs::temp_directory_path() / ("quizmap-journal-lock-" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
    CloudProcess first((base / "data").string(), (base / "first.log").string());
    // Both processes share the data folder but log to separate files, so the error text belongs to
    // the second start.
    CloudProcess second((base / "data").string(), (base / "second.log").string());
    std::string error;
    ASSERT_TRUE(first.start(&error)) << error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find("in use by another quizmap-cloud process"), std::string::npos) << error;
    // Salvage must be refused as well, since the first server still has the journal in use.
    const AdminRun salvage = runAdmin("salvage --data-dir " + (base / "data").string());
    EXPECT_NE(salvage.status, 0) << salvage.output;
    first.stop();
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

}  // namespace
