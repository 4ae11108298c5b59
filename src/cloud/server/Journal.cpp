// Journal and snapshot files: format, recovery, group commit (see Journal.h).
//
// [SECTION] byte helpers   [SECTION] recovery   [SECTION] writer thread
// [SECTION] snapshots
#include "cloud/server/Journal.h"

#include <algorithm>
#include <boost/crc.hpp>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {
namespace {

// [SECTION] byte helpers

void putU32(std::string& out, std::uint32_t v) {
    // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is stored as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The caller must have checked that four bytes exist at `at`; the indexing tests nothing. scan()
// and checkRecord() compare sizes before they come here.
std::uint32_t getU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    // Starts at the highest byte so that each shift makes room for the next lower one. Without the
    // unsigned cast, a byte of 0xFF could be sign-extended and overwrite the bits already
    // gathered.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint64_t getU64(const std::string& in, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

// Both pieces feed one running checksum, so the result equals that of `a` and `b` joined, without
// building the joined string. With `b` left out, it is the plain checksum of `a`.
std::uint32_t crc32(std::string_view a, std::string_view b = {}) {
    boost::crc_32_type crc;
    crc.process_bytes(a.data(), a.size());
    crc.process_bytes(b.data(), b.size());
    return crc.checksum();
}

// Reads errno at the moment of the call, so it has to run before another system call replaces the
// value.
std::string errnoText() { return std::strerror(errno); }

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    // An empty file still counts as read: `out` becomes "" and the callers' size checks decide
    // what that means.
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped. On false,
// part of the data may already be in the file: writeFileAtomically() then removes its temporary
// file and flush() cuts the journal back.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // Interrupted by a signal before anything was written: `data` and `size` are
            // unchanged, so the same write is repeated.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A rename changes the folder, not the file, so the new name outlasts a power loss only once the
// folder itself has been flushed.
bool syncDir(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Writes `bytes` to `path` through a temporary file: write, fsync, rename,
// fsync the folder. Returns the failed step and its cause, or "".
std::string writeFileAtomically(const std::string& dir, const std::string& path, const std::string& bytes) {
    // A failed attempt leaves no temporary file behind (on a full disk it
    // would hold the space the next attempt needs); errno survives the clean-up.
    const std::string tmp = path + ".tmp";
    // close() and unlink() may change errno, and the callers pass errno to isOutOfSpace() after
    // the return, so it must still describe the step that failed. An `fd` of -1 means there is
    // nothing to close.
    auto fail = [&tmp](int fd, const char* step) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        return std::string(step) + " " + tmp + ": " + errnoText();
    };
    // The temporary file stands beside its target, so the rename stays within one file system.
    // O_TRUNC empties a leftover of the same name, and mode 0600 keeps the stored data readable by
    // its owner alone.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(-1, "open");
    if (!writeAll(fd, bytes.data(), bytes.size())) return fail(fd, "write");
    // The bytes must reach the disk before the rename; otherwise a crash could leave the final
    // name on a file with incomplete contents.
    if (::fsync(fd) != 0) return fail(fd, "fsync");
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(-1, "rename");
    if (!syncDir(dir)) return "fsync " + dir + ": " + errnoText();
    return {};
}

TreeLimits storedLimits() {
    // Stored data passed the limits in force when it was written; reading it
    // back must not fail because a limit was lowered since.
    TreeLimits limits;
    limits.maxDepth = 100000;
    limits.maxKeyBytes = 1u << 20;
    return limits;
}

}  // namespace

Journal::Journal(std::string dir, bool fsync, ServerLog& log) : _dir(std::move(dir)), _fsync(fsync), _log(log) {}

// A std::thread that is destroyed while joinable ends the program, so the destructor goes through
// stop(), which joins it.
Journal::~Journal() { stop(); }

// Gives 4 + 4 + 8 = 16 bytes, which must stay equal to kHeaderBytes: restartJournal() takes that
// constant as the size of the new file, and scan() starts reading records there.
std::string Journal::encodeHeader(std::uint64_t baseSequence) {
    std::string out = "QMJ1";
    putU32(out, kVersion);
    putU64(out, baseSequence);
    return out;
}

// The checksum covers the sequence as well as the payload, so a record whose number was altered
// fails too, and renumbering a record means encoding it again. A payload of 20 bytes gives a
// record of 36.
std::string Journal::encodeRecord(std::uint64_t sequence, const std::string& payload) {
    std::string seq;
    putU64(seq, sequence);
    std::string out;
    out.reserve(kRecordHeaderBytes + payload.size());
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    putU32(out, crc32(seq, payload));
    out += seq;
    out += payload;
    return out;
}

// The entries keep their order, since replay applies them one after another and a later entry for
// the same path wins.
std::string Journal::encodeChange(const Change& change) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [path, value] : change.entries) entries.push_back({path.toString(), value.toJson()});
    return nlohmann::json{{"e", std::move(entries)}}.dump();
}

// [SECTION] recovery

bool Journal::isOutOfSpace(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

namespace {

// Parses without exceptions: malformed JSON comes back as a discarded value, which is not an
// object and so gives false. On false, `change` may already hold the entries decoded before the
// bad one, so it is to be used only on true.
bool decodeChange(std::string_view payload, Change& change) {
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    if (!json.is_object() || !json.contains("e") || !json["e"].is_array()) return false;
    change.entries.clear();
    for (const auto& entry : json["e"]) {
        std::optional<Path> p = entry.is_array() && entry.size() == 2 && entry[0].is_string()
                                    ? Path::parse(entry[0].get<std::string>(), storedLimits())
                                    : std::nullopt;
        auto value = p ? Node::fromJson(entry[1], storedLimits(), p->depth(), nullptr) : std::nullopt;
        if (!value) return false;
        change.entries.emplace_back(std::move(*p), std::move(*value));
    }
    return true;
}

// What stands at `offset` of a journal whose previous record is `previous`
// (any later sequence will do when `anyLater`).
enum class At { Valid, Incomplete, Bad };

// The order of the checks matters: sizes are tested before bytes are read, and the checksum before
// the JSON is parsed. Incomplete means the file ends before the record does, Bad that the bytes
// are there but wrong; scan() needs the difference to tell a torn tail from damage. With 100 bytes
// and a record at 80, the header fits (96), but a length of 10 would end at 106, so the record is
// Incomplete.
At checkRecord(const std::string& bytes, std::size_t offset, std::uint64_t previous, bool anyLater,
               std::string* reason, Change* change) {
    auto bad = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return At::Bad;
    };
    if (offset + Journal::kRecordHeaderBytes > bytes.size()) {
        if (reason) *reason = "record header cut short";
        return At::Incomplete;
    }
    const std::uint32_t length = getU32(bytes, offset);
    const std::uint64_t sequence = getU64(bytes, offset + 8);
    // Tested before the check against the file's end: an absurd length would otherwise pass for a
    // record cut short, which scan() may treat as a torn tail rather than as damage.
    if (length > Journal::kMaxRecordBytes) return bad("record length " + std::to_string(length) + " too large");
    if (offset + Journal::kRecordHeaderBytes + length > bytes.size()) {
        if (reason) *reason = "record cut short";
        return At::Incomplete;
    }
    const std::string_view seqBytes = std::string_view(bytes).substr(offset + 8, 8);
    const std::string_view payload = std::string_view(bytes).substr(offset + Journal::kRecordHeaderBytes, length);
    if (getU32(bytes, offset + 4) != crc32(seqBytes, payload)) return bad("checksum mismatch");
    // After record 7 the strict form accepts 8 alone. With `anyLater`, 8 or 12 will do, but 7 and
    // lower are refused, so a search past damage cannot step back to older records.
    if (anyLater ? sequence <= previous : sequence != previous + 1) {
        return bad("sequence " + std::to_string(sequence) + " after " + std::to_string(previous));
    }
    Change scratch;
    if (!decodeChange(payload, change ? *change : scratch)) return bad("payload is not a change");
    return At::Valid;
}

// The offset of the next record after `from` that passes its checks, with a
// sequence above `previous`; npos when there is none. Only offsets whose
// sequence field is plausible get their checksum computed.
std::size_t findNextValid(const std::string& bytes, std::size_t from, std::uint64_t previous) {
    // Moves byte by byte, because the length field of a damaged record cannot be relied on to show
    // where the next one starts.
    for (std::size_t at = from; at + Journal::kRecordHeaderBytes <= bytes.size(); ++at) {
        const std::uint64_t sequence = getU64(bytes, at + 8);
        // A record takes at least 16 bytes, so a file cannot have lost more records than it has
        // bytes. With previous 7 and a file of 500 bytes, only sequences 8 to 507 go on to the
        // full check. The first test also keeps the subtraction from wrapping below zero.
        if (sequence <= previous || sequence - previous > bytes.size()) continue;
        if (checkRecord(bytes, at, previous, true, nullptr, nullptr) == At::Valid) return at;
    }
    return std::string::npos;
}

bool allZero(const std::string& bytes, std::size_t from) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), [](char c) { return c == 0; });
}

}  // namespace

// Works on bytes in memory and changes nothing, so replayJournal() and salvage() share one reading
// of the format. Each pass either moves `offset` forward or leaves the loop, whatever the bytes
// hold.
Journal::Scan Journal::scan(const std::string& bytes) {
    Scan out;
    out.size = bytes.size();
    // Comes before the magic is compared, so a file of 10 bytes is reported as torn whatever it
    // contains, and the reads below stay within the data.
    if (bytes.size() < kHeaderBytes) {
        out.headerTorn = true;
        return out;
    }
    if (bytes.compare(0, 4, "QMJ1") != 0 || getU32(bytes, 4) != kVersion) {
        out.headerError = "no valid header";
        return out;
    }
    out.base = getU64(bytes, 8);
    std::uint64_t previous = out.base;
    std::size_t offset = kHeaderBytes;
    while (offset < bytes.size()) {
        ScannedRecord record;
        std::string reason;
        const At at = checkRecord(bytes, offset, previous, false, &reason, &record.change);
        if (at == At::Valid) {
            record.offset = offset;
            record.sequence = previous + 1;
            // The length has passed checkRecord(), so the sum stays within the file. A record at
            // 16 with a payload of 20 bytes puts the next one at 52.
            const std::size_t next = offset + kRecordHeaderBytes + getU32(bytes, offset);
            out.records.push_back(std::move(record));
            previous += 1;
            offset = next;
            continue;
        }
        // Has to come before the damage path: a header of zeros reads as length 0 and sequence 0,
        // which checkRecord() does not accept, yet a tail of nothing but zeros counts as torn.
        if (allZero(bytes, offset)) {
            out.tornTail = offset;
            break;
        }
        const std::size_t next = findNextValid(bytes, offset + 1, previous);
        // A damaged length in the middle of the file can also make a record look cut short. A
        // valid record further on shows that this is not the tail, and the range is then listed as
        // damage.
        if (next == std::string::npos && at == At::Incomplete) {
            out.tornTail = offset;
            break;
        }
        const std::size_t end = next == std::string::npos ? bytes.size() : next;
        out.damage.push_back({offset, end - offset, reason});
        if (next == std::string::npos) break;
        // Set one below the record found, so that the strict check of the next pass accepts it. If
        // record 6 is followed by damage from 52 and record 9 is found at 100, the range is 48
        // bytes long, `previous` becomes 8 and reading goes on at 100.
        previous = getU64(bytes, next + 8) - 1;
        offset = next;
    }
    return out;
}

// Runs before start(), while no other thread uses the members. The order is fixed: the lock before
// anything is touched, the snapshot before the journal that continues it, and repairs once both
// have been read.
bool Journal::recover(Node& tree, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(_dir, ec);
    if (ec) {
        error = "cannot create data folder " + _dir + ": " + ec.message();
        return false;
    }
    if (!_folderLockedByOwner) {
        _lockFd = lockFolder(_dir, error);
        // Only -2 stops the start-up. With -1 the lock file could not be opened, and the start
        // goes on without a lock so that a full disk can still serve reads.
        if (_lockFd == -2) return false;
    }
    // What an interrupted write left behind. It waits for the lock step, because a running process
    // could be writing under these very names. A missing file is no error here.
    std::filesystem::remove(snapshotPath(_dir) + ".tmp", ec);
    std::filesystem::remove(journalPath(_dir) + ".tmp", ec);
    if (!loadSnapshot(tree, error)) return false;
    if (!replayJournal(tree, error)) return false;
    // Repairs that need space wait for the first write when the disk is full:
    // the tree is complete already, so reads are served.
    if (const auto failed = makeReady()) {
        if (!failed->outOfSpace) {
            error = failed->step;
            return false;
        }
        // flush() calls makeReady() again before each batch; the flags and the tail still set make
        // it repeat just the steps that are left.
        _log.warning("journal_repair_deferred", {{"file", journalPath(_dir)}, {"step", failed->step}});
    }
    return true;
}

// The lock belongs to the open descriptor, not to the file: closing it, or the end of the process,
// releases it, and the file that stays behind locks nothing by itself. LOCK_NB returns at once
// instead of waiting, and O_CLOEXEC keeps a program started with exec from inheriting the lock.
int Journal::lockFolder(const std::string& dir, std::string& error) {
    const std::string path = dir + "/lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        error = "data folder " + dir + " is in use by another quizmap-cloud process (" + path + " is locked)";
        return -2;
    }
    return fd;
}

// `tree` is assigned only after the header, length, checksum and JSON have all passed, so a
// failure leaves the caller's tree as it was. A missing file is a success with sequence 0, and the
// tree is not touched then either.
bool Journal::readSnapshot(const std::string& dir, Node& tree, std::uint64_t& sequence, std::string& error) {
    const std::string path = snapshotPath(dir);
    std::string bytes;
    sequence = 0;
    if (!std::filesystem::exists(path)) return true;
    if (!readWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    if (bytes.size() < kSnapshotHeaderBytes || bytes.compare(0, 4, "QMS1") != 0 || getU32(bytes, 4) != kVersion) {
        error = "snapshot " + path + " has no valid header";
        return false;
    }
    const std::uint64_t length = getU64(bytes, 16);
    // The header check above guarantees at least 28 bytes, so the subtraction cannot wrap. A file
    // of 1028 bytes must state a length of 1000; a shorter or a longer payload is refused.
    if (length != bytes.size() - kSnapshotHeaderBytes ||
        getU32(bytes, 24) != crc32(std::string_view(bytes).substr(kSnapshotHeaderBytes))) {
        error = "snapshot " + path + " fails its length or checksum check";
        return false;
    }
    const auto json = nlohmann::json::parse(bytes.begin() + kSnapshotHeaderBytes, bytes.end(), nullptr, false);
    std::string why;
    auto node = json.is_discarded() ? std::nullopt : Node::fromJson(json, storedLimits(), 0, &why);
    if (!node) {
        error = "snapshot " + path + " does not hold a valid tree " + why;
        return false;
    }
    tree = std::move(*node);
    sequence = getU64(bytes, 8);
    return true;
}

bool Journal::loadSnapshot(Node& tree, std::string& error) {
    std::uint64_t sequence = 0;
    if (!readSnapshot(_dir, tree, sequence, error)) return false;
    // Numbering goes on from the snapshot even when there is no journal: after a snapshot of
    // record 40 the next append is 41.
    _snapshotSequence = _lastSequence = _stored = sequence;
    return true;
}

bool Journal::replayJournal(Node& tree, std::string& error) {
    const std::string path = journalPath(_dir);
    std::string bytes;
    if (!std::filesystem::exists(path)) {
        // Nothing is created here. The flag makes makeReady() write a header based on the
        // snapshot's sequence, and that can wait if the disk is full.
        _needsHeader = true;
        return true;
    }
    if (!readWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    const Scan scanned = scan(bytes);
    if (scanned.headerTorn) {
        // Cut short while it was being created: it never held a record.
        _log.warning("journal_header_torn", {{"file", path}, {"bytes", std::to_string(bytes.size())}});
        _needsHeader = true;
        return true;
    }
    if (!scanned.headerError.empty()) {
        error = "journal " + path + " has no valid header";
        return false;
    }
    // With a snapshot at 40 and a journal based on 50, records 41 to 50 are in neither file. A
    // base of 40 or lower leaves no such gap.
    if (scanned.base > _snapshotSequence) {
        error = "journal " + path + " starts at record " + std::to_string(scanned.base + 1) +
                " but the snapshot ends at " + std::to_string(_snapshotSequence);
        return false;
    }
    // Checked before the first record is applied, so a refused start leaves the tree at the
    // snapshot's state.
    if (!scanned.damage.empty()) {
        const ScannedDamage& first = scanned.damage.front();
        error = "journal " + path + " is damaged at byte offset " + std::to_string(first.offset) + " (" +
                first.reason + ", " + std::to_string(first.bytes) + " bytes unreadable, " +
                std::to_string(scanned.damage.size()) +
                " damaged range(s)); records after it would be lost, so the service does not start. Run "
                "'quizmap-cloud admin journal check --data-dir " + _dir +
                "' to see what is readable and 'quizmap-cloud admin journal salvage --data-dir " + _dir +
                "' to recover it into a new journal (the damaged file is kept)";
        return false;
    }
    std::size_t replayed = 0;
    for (const auto& record : scanned.records) {
        if (record.sequence <= _snapshotSequence) continue;
        for (const auto& [p, value] : record.change.entries) tree.set(p, value);
        ++replayed;
    }
    const std::uint64_t last = scanned.records.empty() ? scanned.base : scanned.records.back().sequence;
    // Takes the larger of the two, so a new record cannot get a number that the next replay would
    // skip as part of the snapshot. Snapshot 40 with records up to 45 gives 45; a journal with
    // base 40 and no records gives 40.
    _lastSequence = _stored = last > _snapshotSequence ? last : _snapshotSequence;
    _goodSize = bytes.size();
    _log.info("journal_replayed", {{"file", path}, {"records", std::to_string(replayed)},
                                   {"last_sequence", std::to_string(_lastSequence)}});
    // The file is not cut yet. For a tail at 452 in a file of 500 bytes, _goodSize becomes 452 and
    // 48 bytes wait in _tornTail; that string not being empty is what tells makeReady() there is
    // work to do.
    if (scanned.tornTail) {
        _goodSize = *scanned.tornTail;
        _tornTailOffset = *scanned.tornTail;
        _tornTail = bytes.substr(*scanned.tornTail);
        _log.warning("journal_torn_tail", {{"file", path}, {"offset", std::to_string(_tornTailOffset)},
                                           {"dropped_bytes", std::to_string(_tornTail.size())},
                                           {"kept_as", path + ".tail-" + std::to_string(_tornTailOffset)}});
    }
    return openForAppend(error);
}

// The copy comes first, and the cut is requested only once it is stored. After a crash in between,
// the tail is still in the journal and the next start finds it again. On failure _tornTail stays
// filled, so the step is retried.
std::optional<Journal::IoError> Journal::saveTornTail() {
    const std::string keep = journalPath(_dir) + ".tail-" + std::to_string(_tornTailOffset);
    const std::string failed = writeFileAtomically(_dir, keep, _tornTail);
    if (!failed.empty()) return IoError{failed, isOutOfSpace(errno)};
    _tornTail.clear();
    _needsTruncate = true;
    return std::nullopt;
}

// Makes the file ready for the next batch: created, torn tail kept and cut,
// a failed batch cut off. Each step is done once and retried until it works.
std::optional<Journal::IoError> Journal::makeReady() {
    if (_needsHeader) {
        std::string error;
        // Comes first because the later steps need a file: restartJournal() opens _fd and sets
        // _goodSize.
        if (!restartJournal(_snapshotSequence, error)) return IoError{error, isOutOfSpace(errno)};
        _needsHeader = false;
    }
    // Must precede the truncation: saveTornTail() sets _needsTruncate, so one call both keeps the
    // tail and cuts it off.
    if (!_tornTail.empty()) {
        if (auto failed = saveTornTail()) return failed;
    }
    if (_needsTruncate) {
        if (_fd < 0 || ::ftruncate(_fd, static_cast<off_t>(_goodSize)) != 0) {
            return IoError{"truncate " + journalPath(_dir) + ": " + errnoText(), isOutOfSpace(errno)};
        }
        _needsTruncate = false;
    }
    return std::nullopt;
}

// The new descriptor is opened before the old one is closed, so a failed open leaves _fd as it
// was. After a rename over the journal this call is needed, since the old descriptor still refers
// to the replaced file. O_APPEND puts each write at the current end, also after a truncation.
bool Journal::openForAppend(std::string& error) {
    const std::string path = journalPath(_dir);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + errnoText();
        return false;
    }
    if (_fd >= 0) ::close(_fd);
    _fd = fd;
    return true;
}

bool Journal::salvage(const std::string& dir, std::string& keptAs, std::string& error) {
    const int lock = lockFolder(dir, error);
    if (lock == -2) return false;
    // Releases the lock on every return below; with -1 there is nothing to close.
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lock};
    // The tree's contents are not used: reading it checks the snapshot and gives the sequence from
    // which the records are renumbered.
    Node tree;
    std::uint64_t snapshotSequence = 0;
    if (!readSnapshot(dir, tree, snapshotSequence, error)) return false;
    const std::string path = journalPath(dir);
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    const Scan scanned = scan(bytes);
    if (!scanned.headerError.empty()) {
        error = "journal " + path + " has no valid header: nothing to salvage";
        return false;
    }
    if (scanned.base > snapshotSequence) {
        error = "journal " + path + " starts after the snapshot: the records between are missing";
        return false;
    }
    // Records the snapshot holds are left out; the rest are renumbered from
    // the snapshot on, so none of them falls at or below it.
    std::string out = encodeHeader(snapshotSequence);
    std::uint64_t sequence = snapshotSequence;
    for (const auto& record : scanned.records) {
        if (record.sequence <= snapshotSequence) continue;
        // With a snapshot at 40 and readable records 39, 41 and 44, the new journal holds 41 and
        // 42. Each one is encoded afresh because its checksum includes its number.
        out += encodeRecord(++sequence, encodeChange(record.change));
    }
    keptAs = path + ".damaged-" + std::to_string(::time(nullptr));
    if (std::filesystem::exists(keptAs)) keptAs += "-" + std::to_string(::getpid());
    // A hard link gives the old file a second name without copying it. The rename that follows
    // replaces only the entry at `path`, so the damaged bytes remain under `keptAs`, and link()
    // refuses a name that already exists.
    if (::link(path.c_str(), keptAs.c_str()) != 0) {
        error = "cannot keep " + path + " as " + keptAs + ": " + errnoText();
        return false;
    }
    if (const std::string failed = writeFileAtomically(dir, path, out); !failed.empty()) {
        ::unlink(keptAs.c_str());
        error = "cannot write the salvaged journal: " + failed;
        return false;
    }
    return true;
}

// [SECTION] writer thread

void Journal::start(Durable onDurable) {
    // Set before the thread exists, so run() can read it without a lock. From here on _fd,
    // _goodSize and the repair flags belong to the journal thread, hence recover() has to be
    // finished.
    _onDurable = std::move(onDurable);
    _thread = std::thread([this] { run(); });
}

// The returned number is a promise, not a result: the record is stored once a report's `durable`
// reaches it. Encoding happens outside the lock, so a large change does not hold up the writer.
std::uint64_t Journal::append(const Change& change) {
    const std::uint64_t sequence = ++_lastSequence;
    std::string record = encodeRecord(sequence, encodeChange(change));
    bool wasEmpty = false;
    {
        std::lock_guard lock(_mutex);
        wasEmpty = _queue.empty();
        _queue.push_back(Item{sequence, _epoch, std::move(record), std::nullopt, false});
    }
    // A queue that was not empty has had its wake-up already: the writer
    // takes the whole queue once it runs, so a second signal (a system call
    // per write under load) would change nothing.
    if (wasEmpty) _wake.notify_one();
    return sequence;
}

void Journal::snapshot(Node tree) {
    {
        std::lock_guard lock(_mutex);
        // The place in the queue matters: the job stands behind every record up to _lastSequence,
        // so the writer stores those before it notes where the snapshot ends in the journal.
        _queue.push_back(Item{_lastSequence, _epoch, std::string(), std::move(tree), false});
    }
    _wake.notify_one();
}

// The marker travels through the queue, so it separates old records from new ones. If 10 to 12
// failed and 13 was queued meanwhile, rewind(9) lets the writer drop all of them, and the next
// append is 10 again, told apart by its epoch.
void Journal::rewind(std::uint64_t lastDurable) {
    _lastSequence = lastDurable;
    ++_epoch;
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(Item{lastDurable, _epoch, std::string(), std::nullopt, true});
    }
    _wake.notify_one();
}

void Journal::stop() {
    {
        std::lock_guard lock(_mutex);
        // True for a repeated call, such as the destructor after an explicit stop(). If the thread
        // was never started, the first call still passes and closes the descriptors.
        if (_stopping && !_thread.joinable()) return;
        _stopping = true;
    }
    _wake.notify_one();
    // The writer empties the queue and waits for a running snapshot before it ends, so the
    // descriptors may be closed only after the join.
    if (_thread.joinable()) _thread.join();
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    // Released last, when nothing of this journal writes to the folder any more.
    if (_lockFd >= 0) {
        ::close(_lockFd);
        _lockFd = -1;
    }
}

void Journal::run() {
    bool refusing = false;  // a batch failed: records wait for rewind()
    bool broken = false;    // an I/O error other than space: nothing more is written
    // The journal thread's own copy, moved on by rewind markers; _epoch itself belongs to the
    // owner's thread and is changed without the lock.
    std::uint64_t epoch = 0;
    for (;;) {
        std::deque<Item> batch;
        bool stopping = false;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty() || _snapshotResult.has_value(); });
            // Takes the whole queue at once. Records that arrived during the last flush share one
            // write and one fdatasync, which is the group commit.
            batch.swap(_queue);
            stopping = _stopping;
        }
        finishSnapshot(false);
        Report report;
        std::string buffer;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        // Keeps the first failure of the pass, so `failedFrom` is the lowest record lost even when
        // later ones are refused too. `broken` is not reset in this loop, since an I/O error other
        // than space is final.
        auto failAt = [&](std::uint64_t sequence, const IoError& why) {
            refusing = true;
            broken = broken || !why.outOfSpace;
            if (report.failedFrom == 0) {
                report.failedFrom = sequence;
                report.outOfSpace = why.outOfSpace;
                report.cause = why.step;
                report.epoch = epoch;
            }
        };
        // Stores the gathered records as a unit: _stored jumps to `last`, or the whole group fails
        // from `first` on.
        auto flushBuffer = [&] {
            if (buffer.empty()) return;
            if (const auto failed = flush(buffer)) {
                failAt(first, *failed);
            } else {
                _stored = last;
            }
            buffer.clear();
        };
        for (auto& item : batch) {
            if (item.rewind) {
                // Records ahead of the marker are written first, while `epoch` still holds their
                // value for a possible failure report.
                flushBuffer();
                // After running out of space this opens the journal again; after another I/O error
                // `broken` keeps it refusing.
                refusing = broken;
                epoch = item.epoch;
                continue;
            }
            if (refusing) {
                // Queued after a failed record: never stored, whatever it is.
                if (!item.snapshot && item.epoch == epoch) failAt(item.sequence, IoError{"an earlier record failed", !broken});
                continue;
            }
            if (item.snapshot) {
                // _goodSize must already cover every record in the snapshot, because
                // startSnapshot() takes it as the point where the newer records begin. If this
                // flush fails, `refusing` is set and the snapshot is dropped.
                flushBuffer();
                if (!refusing) startSnapshot(item.sequence, std::move(*item.snapshot));
                item.snapshot.reset();
                continue;
            }
            if (buffer.empty()) first = item.sequence;
            last = item.sequence;
            buffer += item.record;
        }
        flushBuffer();
        report.durable = _stored;
        // Called without _mutex held. A pass that handled nothing but a snapshot reports too, and
        // then repeats the same `durable`.
        if (_onDurable) _onDurable(report);
        if (stopping) {
            {
                std::lock_guard lock(_mutex);
                // Items queued after the swap would be lost if the thread ended now, so it goes
                // round once more.
                if (!_queue.empty()) continue;
            }
            finishSnapshot(true);
            return;
        }
    }
}

// A snapshot is written by a thread of its own, so that records go on being
// stored meanwhile; they go to the current journal, after the snapshot's
// offset. One snapshot at a time: a later one is skipped while one is written.
void Journal::startSnapshot(std::uint64_t sequence, Node tree) {
    if (_needsHeader) return;  // no journal file yet (a full disk at start): nothing to compact
    if (_snapshotThread.joinable()) {
        _log.info("snapshot_skipped", {{"sequence", std::to_string(sequence)}, {"cause", "a snapshot is being written"}});
        return;
    }
    _snapshotBase = sequence;
    // The journal bytes before this offset are what the snapshot replaces; records stored while it
    // is being written lie after it.
    _snapshotOffset = _goodSize;
    _snapshotThread = std::thread([this, sequence, tree = std::move(tree)]() mutable {
        const bool ok = writeSnapshot(sequence, tree);
        tree = Node();  // the old tree is freed here, not on the owner's thread
        {
            std::lock_guard lock(_mutex);
            // Set under the lock because run() waits on it; the wake-up below lets
            // finishSnapshot() act even when no new record arrives.
            _snapshotResult = ok;
        }
        _wake.notify_one();
    });
}

// Once the snapshot is stored, the journal restarts from it: a new file of
// the records stored after the snapshot's offset replaces the old one.
void Journal::finishSnapshot(bool wait) {
    if (!_snapshotThread.joinable()) return;
    std::optional<bool> result;
    {
        std::unique_lock lock(_mutex);
        if (wait) _wake.wait(lock, [this] { return _snapshotResult.has_value(); });
        // Emptying the result matters: run() also waits for it to have a value, and one left in
        // place would make that loop spin without rest.
        result = std::exchange(_snapshotResult, std::nullopt);
    }
    if (!result) return;
    // The result is about the last thing the thread sets, so the join is short. It also makes the
    // thread no longer joinable, which startSnapshot() needs before it begins another.
    _snapshotThread.join();
    if (!*result) return;
    _snapshotSequence = _snapshotBase;
    std::string bytes = encodeHeader(_snapshotBase);
    // With an offset of 5000 and 5600 good bytes, 600 bytes are carried over and the new file has
    // 616. The records are copied as they are, since their sequences already continue from the new
    // base.
    const std::size_t tail = _goodSize - _snapshotOffset;
    bytes.resize(kHeaderBytes + tail);
    std::string error;
    // The append descriptor is write-only, so reading needs one of its own.
    const int fd = ::open(journalPath(_dir).c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, bytes.data() + kHeaderBytes, tail, static_cast<off_t>(_snapshotOffset)) ==
                                     static_cast<ssize_t>(tail);
    if (fd >= 0) ::close(fd);
    if (!read) {
        _log.error("journal_restart_failed", {{"step", "read " + journalPath(_dir) + ": " + errnoText()}});
        return;
    }
    const std::string failed = writeFileAtomically(_dir, journalPath(_dir), bytes);
    if (!failed.empty() || !openForAppend(error)) {
        // The old journal is still whole: records go on there.
        _log.error("journal_restart_failed", {{"step", failed.empty() ? error : failed}});
        return;
    }
    _goodSize = bytes.size();
    // The copy stopped at _goodSize, so remains of a failed batch did not come along and there is
    // nothing left to cut.
    _needsTruncate = false;
}

// All or nothing for the caller: either every byte is stored and _goodSize has grown by that much,
// or _goodSize still marks the end of the last stored record.
std::optional<Journal::IoError> Journal::flush(const std::string& bytes) {
    if (auto failed = makeReady()) {
        _log.error("journal_write_failed", {{"file", journalPath(_dir)}, {"cause", failed->step},
                                            {"out_of_space", failed->outOfSpace ? "true" : "false"}});
        return failed;
    }
    std::optional<IoError> failed;
    if (_fd < 0 || !writeAll(_fd, bytes.data(), bytes.size())) {
        failed = IoError{"write " + journalPath(_dir) + ": " + errnoText(), isOutOfSpace(errno)};
    } else if (_fsync && ::fdatasync(_fd) != 0) {
        failed = IoError{"fdatasync " + journalPath(_dir) + ": " + errnoText(), isOutOfSpace(errno)};
    }
    if (failed) {
        // Whatever part of the batch reached the file is cut off again, so
        // the next batch follows the last stored record.
        _needsTruncate = true;
        // Tried at once to give the space back. If it fails, the flag stays set and makeReady()
        // tries again before the next batch is written.
        if (_fd >= 0 && ::ftruncate(_fd, static_cast<off_t>(_goodSize)) == 0) _needsTruncate = false;
        _log.error("journal_write_failed", {{"file", journalPath(_dir)}, {"cause", failed->step},
                                            {"out_of_space", failed->outOfSpace ? "true" : "false"}});
        return failed;
    }
    _goodSize += bytes.size();
    return std::nullopt;
}

// [SECTION] snapshots

bool Journal::writeSnapshot(std::uint64_t sequence, const Node& tree) {
    // Room for the header is kept in front, so the tree's JSON is appended in place and needs no
    // second copy.
    std::string bytes(kSnapshotHeaderBytes, '\0');
    tree.appendJson(bytes);
    const std::string_view payload = std::string_view(bytes).substr(kSnapshotHeaderBytes);
    std::string header = "QMS1";
    putU32(header, kVersion);
    putU64(header, sequence);
    putU64(header, payload.size());
    putU32(header, crc32(payload));
    // The header is 4 + 4 + 8 + 8 + 4 = 28 bytes, exactly the room kept, so the payload does not
    // move. It comes last because the checksum needs the finished payload.
    bytes.replace(0, kSnapshotHeaderBytes, header);
    const std::string failed = writeFileAtomically(_dir, snapshotPath(_dir), bytes);
    if (!failed.empty()) {
        _log.error("snapshot_failed", {{"step", failed}});
        return false;
    }
    _log.info("snapshot_written", {{"file", snapshotPath(_dir)}, {"sequence", std::to_string(sequence)},
                                   {"bytes", std::to_string(bytes.size())}});
    return true;
}

// Replaces whatever stands at the journal's path with a bare header. makeReady() calls it when the
// journal was absent or shorter than a header, so no record is lost by it.
bool Journal::restartJournal(std::uint64_t baseSequence, std::string& error) {
    const std::string failed = writeFileAtomically(_dir, journalPath(_dir), encodeHeader(baseSequence));
    if (!failed.empty()) {
        error = failed;
        return false;
    }
    if (!openForAppend(error)) return false;
    _goodSize = kHeaderBytes;
    _needsTruncate = false;
    _tornTail.clear();
    return true;
}

}  // namespace cloud
