// In-memory tree with journal durability (see EmbeddedStore.h).
#include "cloud/server/EmbeddedStore.h"

#include <boost/asio/post.hpp>

namespace cloud {

EmbeddedStore::EmbeddedStore(boost::asio::io_context& io, Options options, ServerLog& log)
    : _io(io), _options(std::move(options)), _log(log), _writer(_options.limits),
      _journal(_options.dataDir, _options.fsync, log), _self(std::make_shared<EmbeddedStore*>(this)) {}

EmbeddedStore::~EmbeddedStore() {
    *_self = nullptr;
    _journal.stop();
}

bool EmbeddedStore::open(std::string& error) {
    if (!_journal.recover(_tree, error)) return false;
    _durable = _journal.lastSequence();
    std::weak_ptr<EmbeddedStore*> weak = _self;
    _journal.start([this, weak](std::uint64_t sequence, bool ok) {
        boost::asio::post(_io, [weak, sequence, ok] {
            if (auto self = weak.lock(); self && *self) (*self)->onDurable(sequence, ok);
        });
    });
    return true;
}

void EmbeddedStore::write(WriteRequest request, std::int64_t nowMs, WriteDone done) {
    Pending pending{_journal.lastSequence(), false, {}, {}, std::move(done)};
    if (_failed || _closed) {
        pending.result = {WriteStatus::Failed, "the database cannot store writes now"};
    } else {
        TreeWriter::Outcome outcome = _writer.apply(_tree, request, nowMs);
        pending.result = std::move(outcome.result);
        if (!outcome.change.entries.empty()) {
            pending.sequence = _journal.append(outcome.change);
            pending.notify = true;
            pending.change = std::move(outcome.change);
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
    if (_sinceSnapshot < _options.snapshotEvery || _failed) return;
    _sinceSnapshot = 0;
    _journal.snapshot(_tree);
}

void EmbeddedStore::read(const Path& path, ReadDone done) { done(_tree.at(path)); }

void EmbeddedStore::onDurable(std::uint64_t sequence, bool ok) {
    if (!ok && !_failed) {
        _failed = true;
        _log.error("store_read_only", {{"cause", "journal write failed"}, {"data_dir", _options.dataDir}});
    }
    if (sequence > _durable) _durable = sequence;
    completeDurable();
}

void EmbeddedStore::completeDurable() {
    while (!_pending.empty() && _pending.front().sequence <= _durable) {
        Pending pending = std::move(_pending.front());
        _pending.pop_front();
        if (_failed && pending.notify) pending.result = {WriteStatus::Failed, "the write could not be stored"};
        if (pending.notify && _listener) {
            pending.change.read = [this](const Path& path) { return _tree.at(path); };
            _listener(pending.change);
        }
        if (pending.done) pending.done(pending.result);
    }
}

void EmbeddedStore::close() {
    if (_closed) return;
    _closed = true;
    _journal.stop();
}

}  // namespace cloud
