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

// Writes small journals into a temporary directory, damages the files by hand and checks what
// recovery makes of them. Each change is derived from its number alone, so a test can rebuild the
// tree it expects with TreeWriter::applyChange and compare it with the recovered one. Writing and
// recovering use separate Journal objects on the same directory, as a restarted server would, so
// the tree passes between them only through the files. A Journal that writes is recovered first,
// then started, appended to and stopped before its file is read back.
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
    // Declared first and so destroyed last: the directory is removed only after the log and the
    // collected lines are gone.
    TempDir temp;
    std::vector<std::string> lines;
    // The sink writes into lines, so lines must stay declared above the log and outlive it.
    cloud::ServerLog log{[this](std::string_view line) { lines.emplace_back(line); }};

    std::string dir() const { return temp.dir.string(); }
    std::string journalFile() const { return Journal::journalPath(dir()); }

    // Change i writes i + 0.25 under one of seven items, and every fifth change also clears the
    // next item. For example, change(9) sets /items/2/v9 to 9.25 and removes /items/3 with the v3
    // written earlier, so order matters on replay.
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
        // Recovering first lets a second call continue an existing journal: the returned tree then
        // holds the earlier records too.
        EXPECT_TRUE(journal.recover(tree, error)) << error;
        journal.start(nullptr);
        for (int i = 0; i < count; ++i) {
            const Change c = change(i);
            cloud::TreeWriter::applyChange(tree, c);
            journal.append(c);
            // snapshotAt is the zero-based loop index, so 9 takes the snapshot after the tenth
            // record.
            if (i == snapshotAt) journal.snapshot(tree);
        }
        // Stopped before returning, because callers go on to read or rewrite the file directly.
        journal.stop();
        return tree;
    }

    // Recovers as a fresh process would, without starting the journal for writing. When a refusal
    // is expected, callers ignore the returned tree.
    Node recover(bool expectOk = true) {
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        EXPECT_EQ(journal.recover(tree, error), expectOk) << error;
        return tree;
    }

    std::string readJournal() const {
        std::ifstream in(journalFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void rewrite(const std::string& bytes) const {
        std::ofstream out(journalFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Flushes first so that queued lines have reached the sink. The match is a substring, so the
    // start of an event name matches as well.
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

TEST_F(JournalTest, OnlyATornTailIsCutAndEveryEarlierRecordKept) {
    const Node nineteen = writeRecords(19);
    writeRecords(1);  // record 20 repeats change(0) on top
    const std::string original = readJournal();
    const std::size_t size = original.size();
    // The payload of a record begins with {"e", so the last such text marks the last payload, and
    // stepping back over the record header gives the offset where that record starts.
    const std::size_t lastRecord = original.rfind("{\"e\"") - Journal::kRecordHeaderBytes;
    struct Torn { const char* what; std::string bytes; bool keepsLast; };
    const Torn torn[] = {
        {"cut inside the payload", original.substr(0, size - 3), false},
        {"cut inside the record header", original.substr(0, lastRecord + 5), false},
        {"a header's worth of garbage after the last record", original + std::string("\x05\x00\x00\x00garbage!", 12), true},
        {"zero bytes after the last record", original + std::string(40, '\0'), true},
    };
    for (const auto& t : torn) {
        rewrite(t.bytes);
        // Flushed before clearing, or a line left from the previous round could arrive late and
        // satisfy the torn-tail check below.
        log.flush();
        lines.clear();
        const Node restored = recover();
        Node expected = nineteen;
        if (t.keepsLast) cloud::TreeWriter::applyChange(expected, change(0));
        EXPECT_EQ(restored, expected) << t.what;
        EXPECT_TRUE(logged("journal_torn_tail")) << t.what;
        // The journal was cut back to its valid records: new records follow them.
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        ASSERT_TRUE(journal.recover(tree, error)) << error;
        journal.start(nullptr);
        // change(99) sets /items/1/v99 and clears /items/2, so the append both adds to and removes
        // from the restored tree.
        journal.append(change(99));
        journal.stop();
        cloud::TreeWriter::applyChange(expected, change(99));
        EXPECT_EQ(recover(), expected) << t.what;
        rewrite(original);
    }
}

TEST_F(JournalTest, DamageBeforeTheEndRefusesToStartNamingTheOffsetAndChangesNothing) {
    writeRecords(20);
    const std::string original = readJournal();
    const std::size_t size = original.size();
    const std::size_t lastRecord = original.rfind("{\"e\"") - Journal::kRecordHeaderBytes;
    // The first byte of a record header is the low byte of the payload length. It gives the whole
    // length only while record 1 stays under 256 bytes; the mask undoes sign extension where char
    // is signed.
    const std::size_t second = Journal::kHeaderBytes + Journal::kRecordHeaderBytes +
                               (original[Journal::kHeaderBytes] & 0xFF);  // record 1 is short
    struct Damage { const char* what; std::size_t at; int mask; std::size_t offset; };
    // The offset expected is the start of the damaged record, not the flipped byte. The length
    // case adds 0x10 in the third byte, 1048576, so record 2 seems to run past the end of the file
    // like a torn tail, yet it must count as damage because records follow it. The last record is
    // complete but altered, which also differs from a cut.
    const Damage damages[] = {
        {"one flipped bit in a middle record's payload", second + Journal::kRecordHeaderBytes + 3, 0x04, second},
        {"one flipped bit in a middle record's length", second + 2, 0x10, second},
        {"one flipped bit in a middle record's sequence", second + 8, 0x01, second},
        {"one flipped bit in the last record's payload", size - 2, 0x20, lastRecord},
    };
    for (const auto& d : damages) {
        std::string bytes = original;
        bytes[d.at] = static_cast<char>(bytes[d.at] ^ d.mask);
        rewrite(bytes);
        Journal journal(dir(), true, log);
        Node tree;
        std::string error;
        EXPECT_FALSE(journal.recover(tree, error)) << d.what;
        EXPECT_NE(error.find("damaged at byte offset " + std::to_string(d.offset)), std::string::npos)
            << d.what << ": " << error;
        // A refused recovery must leave the file byte for byte as it was, so that salvage still
        // has everything to work on.
        EXPECT_EQ(readJournal(), bytes) << d.what;
        const Journal::Scan scanned = Journal::scan(bytes);
        ASSERT_EQ(scanned.damage.size(), 1u) << d.what;
        EXPECT_EQ(scanned.damage.front().offset, d.offset) << d.what;
        EXPECT_EQ(scanned.records.size(), 19u) << d.what;  // every other record is still readable
    }
}

TEST_F(JournalTest, SalvageKeepsTheDamagedFileAndRecoversEveryReadableRecord) {
    writeRecords(30, 9);  // a snapshot after record 10, then records 11..30
    // The snapshot restarted the journal, so the first record in this file is 11 and the second is
    // 12.
    const std::string original = readJournal();
    const std::size_t second = Journal::kHeaderBytes + Journal::kRecordHeaderBytes +
                               (original[Journal::kHeaderBytes] & 0xFF);
    std::string bytes = original;
    bytes[second + Journal::kRecordHeaderBytes + 2] ^= 0x08;  // record 12
    rewrite(bytes);
    // The damaged file is refused first, which shows that salvage is needed and that the refusal
    // leaves the bytes to be kept unchanged.
    recover(false);
    std::string keptAs;
    std::string error;
    ASSERT_TRUE(Journal::salvage(dir(), keptAs, error)) << error;
    std::ifstream kept(keptAs, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);
    // Everything but record 12, in order, on top of the snapshot.
    Node expected;
    for (int i = 0; i < 30; ++i) {
        // Records count from one and changes from zero, so record 12 is change(11).
        if (i != 11) cloud::TreeWriter::applyChange(expected, change(i));
    }
    EXPECT_EQ(recover(), expected);
}

TEST_F(JournalTest, SnapshotCompactsAndRestores) {
    // Index 19 puts the snapshot after record 20, so the recovered tree has to combine it with
    // records 21 to 30.
    const Node written = writeRecords(30, 19);
    EXPECT_TRUE(fs::exists(Journal::snapshotPath(dir())));
    EXPECT_LT(fs::file_size(journalFile()), 2000u);  // only the 10 records after the snapshot
    EXPECT_EQ(recover(), written);
}

TEST_F(JournalTest, CorruptSnapshotRefusesToStartAndChangesNothing) {
    writeRecords(10, 9);
    // Opened for both reading and writing, since output mode alone would truncate the snapshot
    // instead of changing one byte.
    std::fstream f(Journal::snapshotPath(dir()), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(30);
    f.put('#');
    f.close();
    const auto before = fs::file_size(journalFile());
    // The snapshot already covers all ten records, so recovery has to refuse rather than start
    // from the journal alone.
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
    // Puts records 1 to 12 back beside a snapshot that already includes them. The temporary stream
    // closes at the end of the statement, so the bytes are on file before recovery reads them.
    std::ofstream(journalFile(), std::ios::binary | std::ios::trunc) << journalCopy;
    EXPECT_EQ(recover(), written);
}

}  // namespace
