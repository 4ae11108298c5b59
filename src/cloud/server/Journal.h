// The write-ahead journal and the snapshot of the embedded store.
//
// Files in the data folder:
//
//   journal.qmj   header, then records appended in sequence order
//     header  16 bytes: magic "QMJ1", u32 version = 1, u64 base sequence
//             (the sequence of the snapshot this journal continues)
//     record  u32 payload length, u32 CRC-32 (IEEE, as zlib) of the 8
//             sequence bytes followed by the payload, u64 sequence, payload
//     payload UTF-8 JSON of one applied change, with server values already
//             resolved: {"e": [["/path", value], ...]}; replaying a record
//             overwrites each path with its value (null removes).
//   snapshot.qms  the whole tree after record `sequence`
//     header  28 bytes: magic "QMS1", u32 version = 1, u64 sequence,
//             u64 payload length, u32 CRC-32 of the payload; then the tree
//             as JSON text.
//   All integers little-endian.
//
// Validity: a record counts when its header and payload are complete, its
// length is at most kMaxRecordBytes, its CRC matches and its sequence is the
// previous one plus one. Replay stops at the first record that does not
// count: that is a torn tail (a write cut short by a crash). It is logged,
// its bytes are kept beside the journal as journal.qmj.tail-<offset>, and the
// journal is truncated there, so every earlier record is kept and new
// records follow valid ones. Records at or below the snapshot's sequence are
// skipped (a crash between writing a snapshot and starting a new journal).
// A snapshot that fails its checks, or a journal that starts after the
// snapshot, stops the start-up with an error: nothing is rewritten then.
//
// Durability: records are written by a background thread in batches (group
// commit); with fsync on, a batch is fdatasync'd before its sequence is
// reported durable, and only then are its writes acknowledged. A snapshot is
// written to snapshot.qms.tmp, fsync'd, renamed over snapshot.qms and the
// folder fsync'd; then the journal is restarted the same way from the
// snapshot's sequence. The snapshot can always be rebuilt from an older
// snapshot and the journal; the journal of acknowledged writes never can.
//
// Threads: recover(), append() and snapshot() on the owner's thread
// (the server's io thread); the durable callback runs on the journal thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cloud/common/Node.h"
#include "cloud/server/ServerLog.h"
#include "cloud/server/Store.h"

namespace cloud {

class Journal {
public:
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::size_t kHeaderBytes = 16;
    static constexpr std::size_t kRecordHeaderBytes = 16;
    static constexpr std::size_t kSnapshotHeaderBytes = 28;
    static constexpr std::uint32_t kMaxRecordBytes = 1u << 30;

    // Called on the journal thread once every record up to `sequence` is
    // written (and fsync'd when enabled); `ok` is false after an I/O error.
    using Durable = std::function<void(std::uint64_t sequence, bool ok)>;

    Journal(std::string dir, bool fsync, ServerLog& log);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Loads the snapshot and replays the journal into `tree`. On failure
    // returns false with `error` set, and changes no file.
    bool recover(Node& tree, std::string& error);
    void start(Durable onDurable);
    // Queues a record of `change`; returns its sequence.
    std::uint64_t append(const Change& change);
    // Queues a snapshot of `tree`, which must be the state after lastSequence().
    void snapshot(Node tree);
    // Writes everything queued, fsyncs and stops the thread. Idempotent.
    void stop();

    std::uint64_t lastSequence() const { return _lastSequence; }

    // Format helpers, public for tests and tools.
    static std::string encodeRecord(std::uint64_t sequence, const std::string& payload);
    static std::string encodeHeader(std::uint64_t baseSequence);
    static std::string encodeChange(const Change& change);
    static std::string journalPath(const std::string& dir) { return dir + "/journal.qmj"; }
    static std::string snapshotPath(const std::string& dir) { return dir + "/snapshot.qms"; }

private:
    struct Item {
        std::uint64_t sequence = 0;
        std::string record;            // empty for a snapshot job
        std::optional<Node> snapshot;  // the tree for a snapshot job
    };

    bool loadSnapshot(Node& tree, std::string& error);
    bool replayJournal(Node& tree, std::string& error);
    bool dropTornTail(const std::string& bytes, std::size_t offset, std::string& error);
    bool openForAppend(std::string& error);
    void run();
    bool writeBytes(const std::string& bytes);
    bool syncFile();
    bool writeSnapshot(std::uint64_t sequence, const Node& tree);
    bool restartJournal(std::uint64_t baseSequence);

    std::string _dir;
    bool _fsync;
    ServerLog& _log;
    int _fd = -1;
    std::uint64_t _snapshotSequence = 0;
    std::uint64_t _lastSequence = 0;

    Durable _onDurable;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Item> _queue;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace cloud
