// The default store: the whole tree in memory, every change in the journal.
//
// write() applies the change to the tree at once (so the next request on any
// connection sees it), queues its journal record, and completes when the
// journal reports the record durable: first the change goes to the
// subscriber (pushes to listeners), then `done` (the acknowledgement).
// Writes that fail, or change nothing, complete in the same order after the
// writes queued before them. After a journal I/O error the store refuses
// further writes (status Failed) and says so in the log; reads go on.
// Every `snapshotEvery` records it hands a copy of the tree to the journal.
//
// Thread: everything on the io_context given to it; the journal's durable
// callback is posted back there.
#pragma once

#include <boost/asio/io_context.hpp>
#include <deque>
#include <memory>

#include "cloud/server/Journal.h"
#include "cloud/server/ServerLog.h"
#include "cloud/server/Store.h"
#include "cloud/server/TreeWriter.h"

namespace cloud {

class EmbeddedStore : public Store {
public:
    struct Options {
        std::string dataDir;
        bool fsync = true;
        std::size_t snapshotEvery = 10000;
        TreeLimits limits;
    };

    EmbeddedStore(boost::asio::io_context& io, Options options, ServerLog& log);
    ~EmbeddedStore() override;

    // Recovers the tree from the data folder and starts the journal thread.
    bool open(std::string& error);

    void write(WriteRequest request, std::int64_t nowMs, WriteDone done) override;
    void read(const Path& path, ReadDone done) override;
    void inspect(const std::function<void(const Node& tree)>& inspect) override { inspect(_tree); }
    void subscribe(ChangeListener listener) override { _listener = std::move(listener); }
    void close() override;

    const Node& tree() const { return _tree; }

private:
    struct Pending {
        std::uint64_t sequence;
        bool notify;
        Change change;
        WriteResult result;
        WriteDone done;
    };

    void onDurable(std::uint64_t sequence, bool ok);
    void completeDurable();
    void maybeSnapshot();

    boost::asio::io_context& _io;
    Options _options;
    ServerLog& _log;
    TreeWriter _writer;
    Journal _journal;
    Node _tree;
    ChangeListener _listener;
    std::deque<Pending> _pending;
    std::uint64_t _durable = 0;
    std::size_t _sinceSnapshot = 0;
    bool _failed = false;
    bool _closed = false;
    // Lets callbacks posted by the journal thread notice that the store is gone.
    std::shared_ptr<EmbeddedStore*> _self;
};

}  // namespace cloud
