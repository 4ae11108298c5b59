// Journal and snapshot files: format, recovery, group commit (see Journal.h).
//
// [SECTION] byte helpers   [SECTION] recovery   [SECTION] writer thread
// [SECTION] snapshots
#include "cloud/server/Journal.h"

#include <boost/crc.hpp>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {
namespace {

// [SECTION] byte helpers

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t getU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint64_t getU64(const std::string& in, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

std::uint32_t crc32(std::string_view a, std::string_view b = {}) {
    boost::crc_32_type crc;
    crc.process_bytes(a.data(), a.size());
    crc.process_bytes(b.data(), b.size());
    return crc.checksum();
}

std::string errnoText() { return std::strerror(errno); }

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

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
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return "open " + tmp + ": " + errnoText();
    if (!writeAll(fd, bytes.data(), bytes.size())) {
        const std::string why = "write " + tmp + ": " + errnoText();
        ::close(fd);
        return why;
    }
    if (::fsync(fd) != 0) {
        const std::string why = "fsync " + tmp + ": " + errnoText();
        ::close(fd);
        return why;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return "rename " + tmp + ": " + errnoText();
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

Journal::~Journal() { stop(); }

std::string Journal::encodeHeader(std::uint64_t baseSequence) {
    std::string out = "QMJ1";
    putU32(out, kVersion);
    putU64(out, baseSequence);
    return out;
}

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

std::string Journal::encodeChange(const Change& change) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [path, value] : change.entries) entries.push_back({path.toString(), value.toJson()});
    return nlohmann::json{{"e", std::move(entries)}}.dump();
}

// [SECTION] recovery

bool Journal::recover(Node& tree, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(_dir, ec);
    if (ec) {
        error = "cannot create data folder " + _dir + ": " + ec.message();
        return false;
    }
    std::filesystem::remove(snapshotPath(_dir) + ".tmp", ec);
    std::filesystem::remove(journalPath(_dir) + ".tmp", ec);
    if (!loadSnapshot(tree, error)) return false;
    if (!replayJournal(tree, error)) return false;
    return openForAppend(error);
}

bool Journal::loadSnapshot(Node& tree, std::string& error) {
    const std::string path = snapshotPath(_dir);
    std::string bytes;
    if (!std::filesystem::exists(path)) return true;
    if (!readWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    if (bytes.size() < kSnapshotHeaderBytes || bytes.compare(0, 4, "QMS1") != 0 || getU32(bytes, 4) != kVersion) {
        error = "snapshot " + path + " has no valid header";
        return false;
    }
    const std::uint64_t sequence = getU64(bytes, 8);
    const std::uint64_t length = getU64(bytes, 16);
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
    _snapshotSequence = _lastSequence = sequence;
    return true;
}

bool Journal::replayJournal(Node& tree, std::string& error) {
    const std::string path = journalPath(_dir);
    std::string bytes;
    if (!std::filesystem::exists(path)) return restartJournal(_snapshotSequence) || (error = "cannot create " + path, false);
    if (!readWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + errnoText();
        return false;
    }
    if (bytes.size() < kHeaderBytes) {
        // Cut short while it was being created: it never held a record.
        _log.warning("journal_header_torn", {{"file", path}, {"bytes", std::to_string(bytes.size())}});
        return restartJournal(_snapshotSequence) || (error = "cannot recreate " + path, false);
    }
    if (bytes.compare(0, 4, "QMJ1") != 0 || getU32(bytes, 4) != kVersion) {
        error = "journal " + path + " has no valid header";
        return false;
    }
    std::uint64_t previous = getU64(bytes, 8);
    if (previous > _snapshotSequence) {
        error = "journal " + path + " starts at record " + std::to_string(previous + 1) + " but the snapshot ends at " +
                std::to_string(_snapshotSequence);
        return false;
    }
    std::size_t offset = kHeaderBytes;
    std::size_t replayed = 0;
    while (offset + kRecordHeaderBytes <= bytes.size()) {
        const std::uint32_t length = getU32(bytes, offset);
        const std::uint64_t sequence = getU64(bytes, offset + 8);
        if (length > kMaxRecordBytes || offset + kRecordHeaderBytes + length > bytes.size()) break;
        const std::string_view seqBytes = std::string_view(bytes).substr(offset + 8, 8);
        const std::string_view payload = std::string_view(bytes).substr(offset + kRecordHeaderBytes, length);
        if (getU32(bytes, offset + 4) != crc32(seqBytes, payload) || sequence != previous + 1) break;
        if (sequence > _snapshotSequence) {
            const auto json = nlohmann::json::parse(payload, nullptr, false);
            if (!json.is_object() || !json.contains("e") || !json["e"].is_array()) break;
            Change change;
            bool valid = true;
            for (const auto& entry : json["e"]) {
                std::optional<Path> p = entry.is_array() && entry.size() == 2 && entry[0].is_string()
                                            ? Path::parse(entry[0].get<std::string>(), storedLimits())
                                            : std::nullopt;
                auto value = p ? Node::fromJson(entry[1], storedLimits(), p->depth(), nullptr) : std::nullopt;
                if (!value) {
                    valid = false;
                    break;
                }
                change.entries.emplace_back(std::move(*p), std::move(*value));
            }
            if (!valid) break;
            for (const auto& [p, value] : change.entries) tree.set(p, value);
            ++replayed;
        }
        previous = sequence;
        offset += kRecordHeaderBytes + length;
    }
    _lastSequence = previous > _snapshotSequence ? previous : _snapshotSequence;
    _log.info("journal_replayed", {{"file", path}, {"records", std::to_string(replayed)},
                                   {"last_sequence", std::to_string(_lastSequence)}});
    if (offset < bytes.size()) return dropTornTail(bytes, offset, error);
    return true;
}

bool Journal::dropTornTail(const std::string& bytes, std::size_t offset, std::string& error) {
    const std::string path = journalPath(_dir);
    const std::string keep = path + ".tail-" + std::to_string(offset);
    _log.warning("journal_torn_tail", {{"file", path}, {"offset", std::to_string(offset)},
                                       {"dropped_bytes", std::to_string(bytes.size() - offset)}, {"kept_as", keep}});
    std::ofstream out(keep, std::ios::binary | std::ios::trunc);
    out.write(bytes.data() + offset, static_cast<std::streamsize>(bytes.size() - offset));
    out.close();
    if (!out || ::truncate(path.c_str(), static_cast<off_t>(offset)) != 0) {
        error = "cannot cut the torn tail of " + path + ": " + errnoText();
        return false;
    }
    return true;
}

bool Journal::openForAppend(std::string& error) {
    const std::string path = journalPath(_dir);
    if (_fd >= 0) ::close(_fd);
    _fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (_fd < 0) {
        error = "cannot open " + path + ": " + errnoText();
        return false;
    }
    return true;
}

// [SECTION] writer thread

void Journal::start(Durable onDurable) {
    _onDurable = std::move(onDurable);
    _thread = std::thread([this] { run(); });
}

std::uint64_t Journal::append(const Change& change) {
    const std::uint64_t sequence = ++_lastSequence;
    std::string record = encodeRecord(sequence, encodeChange(change));
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(Item{sequence, std::move(record), std::nullopt});
    }
    _wake.notify_one();
    return sequence;
}

void Journal::snapshot(Node tree) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(Item{_lastSequence, std::string(), std::move(tree)});
    }
    _wake.notify_one();
}

void Journal::stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping && !_thread.joinable()) return;
        _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

void Journal::run() {
    bool healthy = true;
    for (;;) {
        std::deque<Item> batch;
        bool stopping = false;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            batch.swap(_queue);
            stopping = _stopping;
        }
        std::string buffer;
        std::uint64_t durable = 0;
        for (auto& item : batch) {
            durable = item.sequence > durable ? item.sequence : durable;
            if (!item.snapshot) {
                buffer += item.record;
                continue;
            }
            healthy = writeBytes(buffer) && syncFile() && healthy;
            buffer.clear();
            if (healthy && writeSnapshot(item.sequence, *item.snapshot)) restartJournal(item.sequence);
        }
        if (!buffer.empty()) healthy = writeBytes(buffer) && syncFile() && healthy;
        if (durable > 0 && _onDurable) _onDurable(durable, healthy);
        if (stopping) {
            std::lock_guard lock(_mutex);
            if (_queue.empty()) return;
        }
    }
}

bool Journal::writeBytes(const std::string& bytes) {
    if (bytes.empty()) return true;
    if (_fd < 0 || !writeAll(_fd, bytes.data(), bytes.size())) {
        _log.error("journal_write_failed", {{"file", journalPath(_dir)}, {"cause", errnoText()}});
        return false;
    }
    return true;
}

bool Journal::syncFile() {
    if (!_fsync || _fd < 0) return true;
    if (::fdatasync(_fd) != 0) {
        _log.error("journal_fsync_failed", {{"file", journalPath(_dir)}, {"cause", errnoText()}});
        return false;
    }
    return true;
}

// [SECTION] snapshots

bool Journal::writeSnapshot(std::uint64_t sequence, const Node& tree) {
    const std::string payload = tree.dump();
    std::string bytes = "QMS1";
    putU32(bytes, kVersion);
    putU64(bytes, sequence);
    putU64(bytes, payload.size());
    putU32(bytes, crc32(payload));
    bytes += payload;
    const std::string failed = writeFileAtomically(_dir, snapshotPath(_dir), bytes);
    if (!failed.empty()) {
        _log.error("snapshot_failed", {{"step", failed}});
        return false;
    }
    _snapshotSequence = sequence;
    _log.info("snapshot_written", {{"file", snapshotPath(_dir)}, {"sequence", std::to_string(sequence)},
                                   {"bytes", std::to_string(bytes.size())}});
    return true;
}

bool Journal::restartJournal(std::uint64_t baseSequence) {
    const std::string failed = writeFileAtomically(_dir, journalPath(_dir), encodeHeader(baseSequence));
    if (!failed.empty()) {
        _log.error("journal_restart_failed", {{"step", failed}});
        return false;
    }
    std::string error;
    if (!openForAppend(error)) {
        _log.error("journal_restart_failed", {{"step", error}});
        return false;
    }
    return true;
}

}  // namespace cloud
