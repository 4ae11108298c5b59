// In-memory tree with journal durability (see EmbeddedStore.h).
#include "cloud/server/EmbeddedStore.h"

#include <boost/asio/post.hpp>

namespace cloud {

// Keeps a tree in memory and acknowledges a write only when its journal record is stored. write()
// changes the working tree, appends the change to the journal and queues a Pending; the journal
// thread's reports are posted to the io_context, where onReport() moves _durable forward and
// completeDurable() applies finished changes to the visible tree. A failed batch is rolled back by
// undoFrom(). The queue stays sorted by sequence, and both functions depend on that. open() must
// succeed before the first write, as it recovers the tree and starts the journal.
EmbeddedStore::EmbeddedStore(boost::asio::io_context& io, Options options, ServerLog& log)
    : _io(io), _options(std::move(options)), _log(log), _writer(_options.limits),
      _journal(_options.dataDir, _options.fsync, log), _self(std::make_shared<EmbeddedStore*>(this)) {
    if (_options.folderLocked) _journal.setFolderLockedByOwner();
}

// The shared pointer is cleared first, so a report or completion still queued on the io_context
// finds null and does nothing.
EmbeddedStore::~EmbeddedStore() {
    *_self = nullptr;
    _journal.stop();
}

bool EmbeddedStore::open(std::string& error) {
    if (!_journal.recover(_working, error)) return false;
    _visible = _working;  // shared until written
    _durable = _journal.lastSequence();
    std::weak_ptr<EmbeddedStore*> weak = _self;
    _journal.start([this, weak](const Journal::Report& report) {
        // The report is copied into the handler, since this callback runs on the journal thread
        // and the handler later on the io_context.
        boost::asio::post(_io, [weak, report] {
            if (auto self = weak.lock(); self && *self) (*self)->onReport(report);
        });
    });
    return true;
}

void EmbeddedStore::write(WriteRequest request, std::int64_t nowMs, WriteDone done) {
    // Starts with the last record queued, so a write that fails or changes nothing still waits its
    // turn: with record 7 queued and 5 durable, it completes once 7 is stored.
    Pending pending{_journal.lastSequence(), false, {}, {}, {}, std::move(done)};
    if (_failed || _closed) {
        pending.result = {WriteStatus::Failed, "the database cannot store writes now"};
    } else {
        TreeWriter::Outcome outcome = _writer.apply(_working, request, nowMs);
        pending.result = std::move(outcome.result);
        if (!outcome.change.entries.empty()) {
            pending.sequence = _journal.append(outcome.change);
            pending.notify = true;
            pending.change = std::move(outcome.change);
            pending.undo = std::move(outcome.undo);
            ++_sinceSnapshot;
        }
    }
    const bool alreadyDurable = pending.sequence <= _durable;
    _pending.push_back(std::move(pending));
    if (alreadyDurable) {
        // Nothing to wait for; complete asynchronously all the same, in order.
        std::weak_ptr<EmbeddedStore*> weak = _self;
        boost::asio::post(_io, [weak] {
            if (auto self = weak.lock(); self && *self) (*self)->completeDurable();
        });
    }
    maybeSnapshot();
}

void EmbeddedStore::maybeSnapshot() {
    // Only writes that changed something are counted, so refused and empty ones do not bring a
    // snapshot nearer.
    if (_sinceSnapshot < _options.snapshotEvery || _failed) return;
    _sinceSnapshot = 0;
    _journal.snapshot(_working);  // a structurally shared copy: O(1) here
}

// Calls done before returning, unlike write(), whose done always comes later from the io_context.
void EmbeddedStore::read(const Path& path, ReadDone done) { done(_visible.at(path)); }

void EmbeddedStore::onReport(const Journal::Report& report) {
    const bool stored = report.durable > _durable;
    if (stored) _durable = report.durable;
    if (stored && _outOfSpace) {
        // Space is back: a batch was stored again.
        _outOfSpace = false;
        _log.info("store_writable", {{"data_dir", _options.dataDir}});
    }
    completeDurable();
    // A failure reported before the last rewind concerns records undone already.
    if (report.failedFrom != 0 && report.epoch == _journal.epoch()) undoFrom(report.failedFrom, report.outOfSpace);
    completeDurable();
}

void EmbeddedStore::undoFrom(std::uint64_t failedFrom, bool outOfSpace) {
    // _failed makes write() refuse from now on. _outOfSpace is not checked there, so later writes
    // still reach the journal; it only keeps the error from being logged for each batch.
    if (!outOfSpace && !_failed) {
        _failed = true;
        _log.error("store_read_only", {{"cause", "journal write failed"}, {"data_dir", _options.dataDir}});
    } else if (outOfSpace && !_outOfSpace) {
        _outOfSpace = true;
        _log.error("store_out_of_space", {{"data_dir", _options.dataDir}, {"effect", "writes are refused until space is freed"}});
    }
    // Every write from the failed record on was prepared on top of it: undo
    // them newest first, and let them fail in order.
    for (auto it = _pending.rbegin(); it != _pending.rend() && it->sequence >= failedFrom; ++it) {
        if (it->notify) TreeWriter::undo(_working, it->undo);
        // Keeps completeDurable() from applying the undone change to the visible tree or telling
        // the listener.
        it->notify = false;
        it->result = {WriteStatus::Failed, outOfSpace ? "the database is out of space: the write was not stored"
                                                      : "the write could not be stored"};
        // Lets the failed write complete right behind the last good record, here 7, without
        // waiting for a record that will not be stored.
        it->sequence = failedFrom - 1;
    }
    _journal.rewind(failedFrom - 1);
    _sinceSnapshot = 0;
}

void EmbeddedStore::completeDurable() {
    while (!_pending.empty() && _pending.front().sequence <= _durable) {
        // Taken off the queue before any callback runs, since a listener or done may call write()
        // and add to the queue.
        Pending pending = std::move(_pending.front());
        _pending.pop_front();
        if (pending.notify) {
            // The visible tree changes before the listener and done run, so a read from either
            // already finds this write.
            TreeWriter::applyChange(_visible, pending.change);
            if (_listener) {
                pending.change.read = [this](const Path& path) { return _visible.at(path); };
                _listener(pending.change);
            }
        }
        if (pending.done) pending.done(pending.result);
    }
}

void EmbeddedStore::close() {
    if (_closed) return;
    // From here write() queues a Failed result; read() goes on answering from the visible tree.
    _closed = true;
    _journal.stop();
}

}  // namespace cloud
