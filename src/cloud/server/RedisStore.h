// The store of a gateway in front of a shared Redis: any number of
// quizmap-cloud processes serve the same tree (docs/cloud-scale.md).
//
// Units. Every location of depth 2 ("Users/<uid>", "games/<gid>"), and of
// depth 3 under "match" ("match/<lang>/<uid>"), is one Redis key holding
// its whole subtree as JSON with the sequence number of the commit that
// last changed it; a leaf above that depth is a unit of its own
// (RedisScripts.h).
//
// Writes are optimistic: the gateway fetches the units a write touches
// (fetch script), applies the write to them with TreeWriter (server values
// against the fetched data, the access check, the transaction hash), and
// commits the changed units with the commit script, which first checks
// that none of the units it read has changed since. When one has, the write
// is prepared again from fresh data (bounded; then Failed), so a write is
// applied as if it had run alone against the newest tree, whichever gateway
// wrote before it. Writes through this gateway whose locations overlap run
// one after another in call order; results are reported in call order.
//
// Pushes. A commit publishes its change on the channel of every unit it
// changed. The gateway subscribes to the channels of its listened locations
// (watch/unwatch, driven by the listen index), keeps those units in a cache,
// applies each change at most once (by sequence) and tells the subscriber.
// A new watch subscribes first and then fetches, so no change falls between
// the two; changes that arrive while the fetch runs are applied after it.
// A write is acknowledged after its own change came back on a channel this
// gateway listens to, so a client's next request sees its write.
//
// Reads: a listened location is served from the cache (as of the changes
// pushed so far); any other is fetched. Access checks (inspect) read the
// cache plus the units prepareRead fetched just before them.
//
// A lost Redis connection fails the writes in flight (Failed) and is made
// again; after the subscriber connection comes back every watched location
// is fetched anew and pushed whole to its listeners.
//
// Thread: the server's io thread only.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "cloud/common/TreeLimits.h"
#include "cloud/server/RedisConnection.h"
#include "cloud/server/ServerLog.h"
#include "cloud/server/Store.h"
#include "cloud/server/TreeWriter.h"

namespace cloud {

class RedisStore : public Store {
public:
    struct Options {
        std::vector<RedisAddress> addresses;
        std::string prefix = "qm:";
        TreeLimits limits;
    };

    RedisStore(boost::asio::io_context& io, Options options, ServerLog& log);
    ~RedisStore() override;

    // Checks that Redis answers (blocking, before the io thread runs) and
    // opens the two connections.
    bool open(std::string& error);

    void write(WriteRequest request, std::int64_t nowMs, WriteDone done) override;
    void read(const Path& path, ReadDone done) override;
    void inspect(const std::function<void(const Node& tree)>& inspect) override;
    void subscribe(ChangeListener listener) override { _listener = std::move(listener); }
    void close() override;
    void prepareRead(const Path& path, std::function<void()> ready) override;
    void watch(const Path& path) override;
    void unwatch(const Path& path) override;

    // A unit's name ("a/b", "a" or "" for the root) and back.
    static std::string unitName(const Path& path);
    static Path unitPath(const std::string& name);

private:
    struct UnitData {
        std::string name;
        std::uint64_t version = 0;
        std::string json;  // "" when absent
        bool known = false;  // the version in _known: not sent again
    };
    struct Fetched {
        std::vector<UnitData> units;
        std::vector<std::pair<std::string, std::uint64_t>> sets;
    };
    using FetchDone = std::function<void(std::optional<Fetched>)>;
    struct WriteOp;
    struct Message {
        std::uint64_t seq = 0;
        Path base;
        bool merge = false;
        std::vector<std::string> units;
        std::vector<std::pair<Path, Node>> entries;
    };
    enum class ChannelState { Subscribing, Subscribed, Unsubscribing };
    struct Channel {
        bool pattern = false;
        int refs = 0;
        ChannelState state = ChannelState::Subscribing;
    };
    enum class WatchState { Subscribing, Fetching, Ready };
    struct Watch {
        int refs = 0;
        WatchState state = WatchState::Subscribing;
        std::uint64_t generation = 0;
        bool resync = false;  // push the whole location when ready (after a lost subscription)
        std::vector<ReadDone> waiting;  // reads of the location until it is ready
        std::vector<std::shared_ptr<const Message>> buffer;
    };

    void connectCommands();
    void connectSubscriber();
    // `useKnown`: let Redis leave out units this gateway has at their version.
    void fetch(const std::vector<Path>& regions, FetchDone done, bool useKnown = true);
    Node buildTree(const Fetched& fetched);

    // Whether `name` lies at, above or below one of `units` (unit names).
    static bool overlapsAny(const std::map<std::string, int>& units, const std::string& name);
    template <typename Visit>
    void forQueuedOverlapping(const std::string& name, Visit visit) const;
    bool mayStart(const WriteOp& op) const;
    void startNow(const std::shared_ptr<WriteOp>& op);
    void startAfter(const WriteOp& finished);
    void attempt(const std::shared_ptr<WriteOp>& op);
    void commit(const std::shared_ptr<WriteOp>& op, const Fetched& fetched);
    void finish(const std::shared_ptr<WriteOp>& op, WriteResult result);
    void completeWrites();

    static std::vector<std::string> channelsOf(const Path& path, const std::string& prefix);
    void addChannel(const std::string& key);
    void releaseChannel(const std::string& key);
    void sendSubscribe(const std::string& key, bool subscribe);
    void onPush(struct redisReply* reply);
    void onChannelConfirmed(const std::string& key);
    void startWatchFetch(const Path& path);
    void installWatch(const Path& path, const Fetched& fetched);
    void setCoverage(const Path& path, int delta);
    bool coveredReady(const std::string& unit) const;
    bool regionReady(const Path& path) const;
    bool coveredPending(const std::string& unit) const;
    bool subscribedFor(const std::string& unit) const;
    void onMessage(const std::shared_ptr<const Message>& message);
    void applyMessage(const Message& message);
    void dropUncovered(const Path& path);
    void pruneLoose();
    void sweepChannels();

    boost::asio::io_context& _io;
    Options _options;
    ServerLog& _log;
    TreeWriter _writer;
    std::unique_ptr<RedisConnection> _commands;
    std::unique_ptr<RedisConnection> _subscriber;
    std::size_t _address = 0;  // index into the addresses of the next connection
    boost::asio::steady_timer _retryCommands;
    boost::asio::steady_timer _retrySubscriber;
    boost::asio::steady_timer _sweep;
    ChangeListener _listener;

    std::deque<std::shared_ptr<WriteOp>> _writes;   // in call order, until reported
    std::map<std::uint64_t, std::shared_ptr<WriteOp>> _queued;  // not started yet, by call order
    std::map<std::string, std::set<std::uint64_t>> _queuedUnits;  // their units
    std::uint64_t _lastWriteId = 0;
    std::map<std::string, int> _running;            // units of started writes not finished yet
    std::uint64_t _processedSeq = 0;                 // highest sequence seen on the subscriber

    Node _cache;                                     // the units of ready watches
    std::map<std::string, std::uint64_t> _versions;  // their sequences
    std::map<std::string, Channel> _channels;        // "s<name>" or "p<pattern>"
    std::map<Path, Watch> _watches;
    std::set<Path> _pending;                         // watches not ready yet
    std::map<std::string, int> _readyRegions;        // ready watches by unit name of their location
    struct Loose {
        Node node;
        int holds = 0;
    };
    std::map<std::string, Loose> _loose;             // fetched for access checks
    std::optional<Node> _overlay;                    // _cache with _loose over it, until either changes
    // Units as last read or written here, by version: a write to a large
    // unit fetches only its version when it is unchanged, and parses nothing.
    struct Known {
        std::uint64_t version = 0;
        Node node;
        std::string json;
    };
    std::map<std::string, Known> _known;
    bool _closed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace cloud
