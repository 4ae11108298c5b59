// The journal on disk: exact restore, torn and corrupt tails, snapshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "cloud/server/Journal.h"
#include "cloud/server/TreeWriter.h"

namespace {

namespace fs = std::filesystem;
using cloud::Change;
using cloud::Journal;
using cloud::Node;
using cloud::Path;

struct TempDir {
    fs::path dir;
    TempDir() {
        dir = fs::temp_directory_path() / ("quizmap-journal-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
};

class JournalTest : public ::testing::Test {
protected:
    TempDir temp;
    std::vector<std::string> lines;
    cloud::ServerLog log{[this](std::string_view line) { lines.emplace_back(line); }};

    std::string dir() const { return temp.dir.string(); }
    std::string journalFile() const { return Journal::journalPath(dir()); }

    static Change change(int i) {
        Change c;
        const Path p = *Path::parse("/items/" + std::to_string(i % 7) + "/v" + std::to_string(i), cloud::TreeLimits{});
        c.entries.emplace_back(p, Node::number(i + 0.25));
        if (i % 5 == 4) c.entries.emplace_back(*Path::parse("/items/" + std::to_string((i + 1) % 7), cloud::TreeLimits{}), Node());
        return c;
    }

    // Writes records 1..count (snapshotting after `snapshotAt` if set) and
    // returns the tree they make.
    Node writeRecords(int count, int snapshotAt = -1) {
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        EXPECT_TRUE(journal.recover(tree, error)) << error;
        journal.start(nullptr);
        for (int i = 0; i < count; ++i) {
            const Change c = change(i);
            cloud::TreeWriter::applyChange(tree, c);
            journal.append(c);
            if (i == snapshotAt) journal.snapshot(tree);
        }
        journal.stop();
        return tree;
    }

    Node recover(bool expectOk = true) {
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        EXPECT_EQ(journal.recover(tree, error), expectOk) << error;
        return tree;
    }

    bool logged(std::string_view event) {
        log.flush();
        for (const auto& line : lines) {
            if (line.find(std::string("event=") + std::string(event)) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(JournalTest, RestoresTheTreeExactly) {
    const Node written = writeRecords(40);
    EXPECT_EQ(recover(), written);
}

TEST_F(JournalTest, TornOrCorruptTailKeepsEveryEarlierRecord) {
    const Node nineteen = writeRecords(19);
    writeRecords(1);  // record 20 repeats change(0) on top
    struct Damage { const char* what; std::function<void()> apply; };
    const std::string original = [&] {
        std::ifstream in(journalFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::size_t size = original.size();
    const std::size_t lastRecord = original.rfind("{\"e\"") - Journal::kRecordHeaderBytes;
    auto rewrite = [&](std::string bytes) {
        std::ofstream out(journalFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    const Damage damages[] = {
        {"cut inside the payload", [&] { rewrite(original.substr(0, size - 3)); }},
        {"cut inside the record header", [&] { rewrite(original.substr(0, lastRecord + 5)); }},
        {"flipped payload byte", [&] { std::string b = original; b[size - 2] ^= 0x20; rewrite(b); }},
        {"wrong sequence number", [&] { std::string b = original; b[lastRecord + 8] ^= 0x01; rewrite(b); }},
        {"garbage after the last record", [&] { rewrite(original + std::string("\x05\x00\x00\x00garbage!", 12)); }},
    };
    for (const auto& damage : damages) {
        damage.apply();
        log.flush();
        lines.clear();
        const Node restored = recover();
        const bool garbageOnly = std::string(damage.what).find("garbage") != std::string::npos;
        Node expected = nineteen;
        if (garbageOnly) cloud::TreeWriter::applyChange(expected, change(0));
        EXPECT_EQ(restored, expected) << damage.what;
        EXPECT_TRUE(logged("journal_torn_tail")) << damage.what;
        // The journal was cut back to its valid records: new records follow them.
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        ASSERT_TRUE(journal.recover(tree, error)) << error;
        journal.start(nullptr);
        journal.append(change(99));
        journal.stop();
        cloud::TreeWriter::applyChange(expected, change(99));
        EXPECT_EQ(recover(), expected) << damage.what;
    }
}

TEST_F(JournalTest, SnapshotCompactsAndRestores) {
    const Node written = writeRecords(30, 19);
    EXPECT_TRUE(fs::exists(Journal::snapshotPath(dir())));
    EXPECT_LT(fs::file_size(journalFile()), 2000u);  // only the 10 records after the snapshot
    EXPECT_EQ(recover(), written);
}

TEST_F(JournalTest, CorruptSnapshotRefusesToStartAndChangesNothing) {
    writeRecords(10, 9);
    std::fstream f(Journal::snapshotPath(dir()), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(30);
    f.put('#');
    f.close();
    const auto before = fs::file_size(journalFile());
    recover(false);
    EXPECT_EQ(fs::file_size(journalFile()), before);
}

TEST_F(JournalTest, RecordsAtOrBelowTheSnapshotAreSkipped) {
    // As after a crash between writing a snapshot and restarting the journal.
    const Node written = writeRecords(12);
    const std::string journalCopy = [&] {
        std::ifstream in(journalFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    {
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        ASSERT_TRUE(journal.recover(tree, error));
        journal.start(nullptr);
        journal.snapshot(tree);
        journal.stop();
    }
    std::ofstream(journalFile(), std::ios::binary | std::ios::trunc) << journalCopy;
    EXPECT_EQ(recover(), written);
}

}  // namespace
