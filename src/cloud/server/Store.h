// The narrow interface between the protocol code and where the tree lives.
//
// A store applies writes, reads subtrees and tells its subscribers of every
// change, whoever made it. The embedded store (EmbeddedStore) keeps the tree
// in memory with a journal; a distributed backend (several stateless servers
// in front of a shared store) implements the same four calls, so the listen
// index and the connection code stay as they are. Nothing above this
// interface may assume it sees every write first or that it is the only
// writer: changes always arrive through subscribe().
//
// Contract (all calls and callbacks on the server's core thread, the one
// thread that runs the core io_context of CloudServer.h):
// - write(): the store resolves server values against its own current data
//   (including writes not yet durable), checks a transaction hash and
//   applies the write atomically. `done` is called exactly once, after the
//   write and every earlier one is durable; before it, subscribers have been
//   told of the change. Calls of `done` keep the order of write() calls made
//   through this store. A write that cannot be stored completes Failed and
//   leaves no trace.
// - read() and inspect() see durable writes only: nothing a client is sent
//   can depend on a write a crash could still lose. read()'s `done` gets the
//   subtree (null when empty), possibly at once.
// - subscribe(): the callback sees each durable change once, in order.
// - prepareRead(), watch() and unwatch() matter to a store that does not
//   hold the whole tree (RedisStore): before an access check around a
//   location, and while the listen index has listens at a location.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/common/Node.h"
#include "cloud/common/Path.h"

namespace cloud {

struct WriteRequest {
    enum class Kind { Put, Merge };
    Kind kind = Kind::Put;
    Path path;
    nlohmann::json data;                  // Put: the raw value, placeholders unresolved
    std::vector<std::pair<Path, nlohmann::json>> merge;  // Merge: relative paths and raw values
    std::optional<std::string> hash;      // Put as a transaction: expected hash of the stored node
    // Access check, run by the store against the tree the write applies to,
    // after the values are prepared and before anything changes: nothing to
    // allow, or why the write is refused (status Denied). Empty: no check.
    std::function<std::optional<std::string>(const Node& tree, const std::vector<std::pair<Path, Node>>& entries)>
        authorize;
    // A lease the writer must still hold when the write is applied (name,
    // "<holder>:<token>"); a store shared by several servers refuses the
    // write otherwise (status Denied), so a writer that lost its lease
    // cannot write over its successor. Empty: none.
    std::optional<std::pair<std::string, std::string>> lease;
};

enum class WriteStatus { Ok, DataStale, Invalid, Failed, Denied };

struct WriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::string message;                  // why, when not Ok
};

// What one write changed: overwrites at absolute paths, none above another.
// A put has one entry at its path; a merge one per updated child.
struct Change {
    Path base;        // the location the write was addressed to
    bool merge = false;
    std::vector<std::pair<Path, Node>> entries;
    // Reads the tree as of this change or later, for pushes that need more
    // than the entries (query listens get their whole location). Set by the
    // store before it notifies; a distributed backend serves it from the
    // state it notifies from.
    std::function<Node(const Path&)> read;
};

class Store {
public:
    using WriteDone = std::function<void(const WriteResult&)>;
    using ReadDone = std::function<void(Node)>;
    using ChangeListener = std::function<void(const Change&)>;

    virtual ~Store() = default;

    virtual void write(WriteRequest request, std::int64_t nowMs, WriteDone done) = 0;
    virtual void read(const Path& path, ReadDone done) = 0;
    // Calls `inspect` at once with the current tree, for access checks that
    // look around a location; the reference is valid during the call only.
    virtual void inspect(const std::function<void(const Node& tree)>& inspect) = 0;
    // Only one subscriber is needed by the server (its listen index).
    virtual void subscribe(ChangeListener listener) = 0;
    // Calls `ready` once inspect() sees the current data around `path`
    // (possibly at once).
    virtual void prepareRead(const Path& path, std::function<void()> ready) {
        (void)path;
        ready();
    }
    // The first listen at `path` started / the last one there ended.
    virtual void watch(const Path& path) { (void)path; }
    virtual void unwatch(const Path& path) { (void)path; }
    // Makes everything acknowledged so far durable and stops background work.
    virtual void close() = 0;
};

}  // namespace cloud
