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
// length is at most kMaxRecordBytes, its CRC matches, its sequence is the
// previous one plus one and its payload is a change. Only a torn tail (a
// write cut short by a crash) may be cut: a last record that is incomplete
// with no valid record anywhere after it, or a tail of zero bytes. Its bytes
// are kept beside the journal as journal.qmj.tail-<offset>, the journal is
// truncated there and the start-up goes on. Any other record that does not
// count is damage: the start-up stops with an error naming the byte offset,
// and nothing is rewritten; `quizmap-cloud admin journal check` reports the
// damage and `... salvage` writes a new journal of every record that can be
// read (scan() and salvage() below), keeping the damaged file. Records at or
// below the snapshot's sequence are skipped (a crash between writing a
// snapshot and starting a new journal). A snapshot that fails its checks, or
// a journal that starts after the snapshot, stops the start-up too.
//
// Durability: records are written by a background thread in batches (group
// commit); with fsync on, a batch is fdatasync'd before its sequence is
// reported durable, and only then are its writes acknowledged. A batch that
// cannot be stored (ENOSPC, EFBIG, EDQUOT: out of space; anything else: an
// I/O error) is cut off the file again, reported failed with every record
// queued after it, and the journal refuses records until the owner rewinds
// it to the last durable sequence (rewind()); the next batch is tried
// afresh, so writes resume when space returns. Repairs the start-up could
// not make on a full disk (creating the file, cutting a torn tail) are made
// before the first batch. A snapshot is written to snapshot.qms.tmp,
// fsync'd, renamed over snapshot.qms and the folder fsync'd; then the
// journal is restarted from the snapshot's sequence: a new file holding the
// records stored since replaces it the same way. The snapshot is written by a
// thread of its own while records go on being stored (one at a time; one
// due meanwhile is skipped). A snapshot that cannot be written is dropped (its
// temporary file removed) and the journal goes on. The snapshot can always be rebuilt from an older snapshot
// and the journal; the journal of acknowledged writes never can.
//
// Threads: recover(), append(), snapshot() and rewind() on the owner's
// thread (the server's io thread); the report callback runs on the journal
// thread. The snapshot's tree is a structurally shared copy (Node.h), so the
// owner goes on changing its tree while the journal thread writes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

    // What one batch came to, on the journal thread: every record up to
    // `durable` is stored (fsync'd when enabled); when `failedFrom` is not 0,
    // that record and every later one of `epoch` were not stored.
    struct Report {
        std::uint64_t durable = 0;
        std::uint64_t failedFrom = 0;
        std::uint64_t epoch = 0;
        bool outOfSpace = false;
        std::string cause;
    };
    using Durable = std::function<void(const Report&)>;

    // A journal file read record by record (scan()).
    struct ScannedRecord {
        std::size_t offset = 0;
        std::uint64_t sequence = 0;
        Change change;
    };
    struct ScannedDamage {
        std::size_t offset = 0;
        std::size_t bytes = 0;
        std::string reason;
    };
    struct Scan {
        std::string headerError;        // not empty: no valid header, nothing else read
        bool headerTorn = false;        // shorter than a header: never held a record
        std::uint64_t base = 0;
        std::vector<ScannedRecord> records;
        std::vector<ScannedDamage> damage;
        std::optional<std::size_t> tornTail;  // offset of a torn tail
        std::size_t size = 0;
    };
    // Reads every record of a journal file's bytes; after damage it goes on
    // at the next valid record.
    static Scan scan(const std::string& bytes);
    // Reads the snapshot of `dir` (nothing there: an empty tree, sequence 0).
    static bool readSnapshot(const std::string& dir, Node& tree, std::uint64_t& sequence, std::string& error);
    // Writes a new journal of every readable record after the snapshot,
    // renumbered without gaps, and keeps the old file as `keptAs`. For a
    // stopped service only. Returns false with `error` set.
    static bool salvage(const std::string& dir, std::string& keptAs, std::string& error);
    // Takes the data folder's lock file (<dir>/lock, flock): one process at
    // a time may change a data folder. Returns the descriptor to close, -1
    // when there is no lock file (it cannot be created on a full disk), or
    // -2 with `error` set when another process holds it.
    static int lockFolder(const std::string& dir, std::string& error);
    // The journal's owner holds the folder's lock (taken with lockFolder
    // before anything else of the folder was touched): recover takes none.
    void setFolderLockedByOwner() { _folderLockedByOwner = true; }
    static bool isOutOfSpace(int error);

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
    // After a failure reported in the current epoch: forgets the records
    // after `lastDurable` (the owner has undone them) and accepts records
    // again, numbered from lastDurable + 1, in a new epoch.
    void rewind(std::uint64_t lastDurable);
    // Writes everything queued, fsyncs and stops the thread. Idempotent.
    void stop();

    std::uint64_t epoch() const { return _epoch; }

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
        std::uint64_t epoch = 0;
        std::string record;            // empty for a snapshot or rewind job
        std::optional<Node> snapshot;  // the tree for a snapshot job
        bool rewind = false;
    };
    // Failed I/O: the step, and whether it ran out of space.
    struct IoError {
        std::string step;
        bool outOfSpace = false;
    };

    bool loadSnapshot(Node& tree, std::string& error);
    bool replayJournal(Node& tree, std::string& error);
    std::optional<IoError> saveTornTail();
    std::optional<IoError> makeReady();
    bool openForAppend(std::string& error);
    void run();
    std::optional<IoError> flush(const std::string& bytes);
    void startSnapshot(std::uint64_t sequence, Node tree);
    void finishSnapshot(bool wait);
    // Snapshot thread: writes snapshot.qms; touches no member but the log.
    bool writeSnapshot(std::uint64_t sequence, const Node& tree);
    bool restartJournal(std::uint64_t baseSequence, std::string& error);

    std::string _dir;
    bool _fsync;
    ServerLog& _log;
    int _fd = -1;
    int _lockFd = -1;
    bool _folderLockedByOwner = false;
    std::uint64_t _snapshotSequence = 0;
    std::uint64_t _lastSequence = 0;
    std::uint64_t _epoch = 0;            // owner's thread

    // Writer state (journal thread once started): the bytes of the file that
    // hold stored records, and repairs still to make before the next batch.
    std::size_t _goodSize = 0;
    bool _needsHeader = false;           // create the file from _snapshotSequence
    bool _needsTruncate = false;         // cut the file back to _goodSize
    std::string _tornTail;               // bytes of a torn tail still to keep
    std::size_t _tornTailOffset = 0;
    std::uint64_t _stored = 0;           // highest stored sequence
    std::thread _snapshotThread;         // writing a snapshot of record _snapshotBase
    std::uint64_t _snapshotBase = 0;
    std::size_t _snapshotOffset = 0;     // journal bytes up to record _snapshotBase
    std::optional<bool> _snapshotResult; // under _mutex: the snapshot thread's outcome

    Durable _onDurable;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Item> _queue;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace cloud
