// The default store: the whole tree in memory, every change in the journal.
//
// Two states of the tree are kept. The working tree holds every write handed
// to the journal: write() prepares each write against it (server values,
// transaction hashes, access checks), so consecutive writes build on one
// another without waiting. The visible tree holds only writes whose journal
// record is stored: read(), inspect() and every push see it, so no client
// ever sees a value a crash or a full disk could still take away. When the
// journal reports a record durable, its change is applied to the visible
// tree, told to the subscriber (pushes to listeners), and `done` is called
// (the acknowledgement). Writes that fail, or change nothing, complete in
// the same order after the writes queued before them.
//
// A batch the journal cannot store is undone on the working tree, with every
// write queued after it, and those writes complete with status Failed. Out
// of space (ENOSPC, EFBIG, EDQUOT) is not final: the next write tries the
// disk again, so writes resume when space returns. Any other I/O error makes
// the store refuse writes until restarted; reads go on. Both are logged.
// Every `snapshotEvery` records it hands the journal a copy of the working
// tree; copies share structure (Node.h), so this costs the io thread nothing
// and the tree is written out on the journal thread.
//
// Memory: the two trees share every written value; the objects along written
// paths exist once in each.
//
// Thread: everything on the io_context given to it; the journal's reports
// are posted back there.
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
        bool folderLocked = false;  // the owner holds the data folder's lock already
    };

    EmbeddedStore(boost::asio::io_context& io, Options options, ServerLog& log);
    ~EmbeddedStore() override;

    // Recovers the tree from the data folder and starts the journal thread.
    bool open(std::string& error);

    void write(WriteRequest request, std::int64_t nowMs, WriteDone done) override;
    void read(const Path& path, ReadDone done) override;
    void inspect(const std::function<void(const Node& tree)>& inspect) override { inspect(_visible); }
    void subscribe(ChangeListener listener) override { _listener = std::move(listener); }
    void close() override;

    // The tree of every stored write.
    const Node& tree() const { return _visible; }

private:
    struct Pending {
        std::uint64_t sequence;  // its record, or the last record queued before it
        bool notify;
        Change change;
        std::vector<std::pair<Path, Node>> undo;
        WriteResult result;
        WriteDone done;
    };

    void onReport(const Journal::Report& report);
    void undoFrom(std::uint64_t failedFrom, bool outOfSpace);
    void completeDurable();
    void maybeSnapshot();

    boost::asio::io_context& _io;
    Options _options;
    ServerLog& _log;
    TreeWriter _writer;
    Journal _journal;
    Node _working;
    Node _visible;
    ChangeListener _listener;
    std::deque<Pending> _pending;
    std::uint64_t _durable = 0;
    std::size_t _sinceSnapshot = 0;
    bool _failed = false;       // an I/O error other than space: writes refused
    bool _outOfSpace = false;   // the last batch found the disk full
    bool _closed = false;
    // Lets callbacks posted by the journal thread notice that the store is gone.
    std::shared_ptr<EmbeddedStore*> _self;
};

}  // namespace cloud
