// The tree in a shared Redis, with a cache of the listened units (see RedisStore.h).
//
// [SECTION] units   [SECTION] connections   [SECTION] writes
// [SECTION] reads   [SECTION] watches and pushes
#include "cloud/server/RedisStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "cloud/server/RedisScripts.h"

namespace cloud {
using nlohmann::json;

namespace {

// Keeps a JSON tree as versioned units in Redis, so that several gateways can write it and follow
// its changes. A write reads the units it touches, applies itself to a tree built from them and
// commits through a script that refuses if a version has moved; the write is then prepared again.
// The commit publishes a message, which the subscriber connection turns into cache updates and
// listener calls. A watch subscribes first, fetches second and then replays what arrived in
// between. Overlapping writes run one after another, and results are reported in call order.
constexpr int kMaxAttempts = 64;            // a write prepared again this often gives up
constexpr auto kRetry = std::chrono::milliseconds(200);
constexpr auto kSweepEvery = std::chrono::seconds(5);

// The first-level keys whose units lie one level deeper: every
// match/<lang>/<uid> is a unit of its own, so players' entries do not
// contend for one key per language.
constexpr const char* kDeepKeys = "match";

// "match/en_US/u1" has three keys and "games/g1" two. This compares with the whole of kDeepKeys,
// while the fetch script splits the same text at commas, so a second deep key needs a change here
// too: both sides must cut units alike.
std::size_t fullDepth(const std::string& firstKey) { return firstKey == kDeepKeys ? 3 : 2; }

// Counts keys, not slashes: "" gives 0, "games" gives 1 and "games/g1" gives 2.
std::size_t nameDepth(const std::string& name) {
    return name.empty() ? 0 : static_cast<std::size_t>(std::count(name.begin(), name.end(), '/')) + 1;
}

// A whole unit (at its full depth), not a leaf above the units.
bool isFull(const std::string& name) { return nameDepth(name) == fullDepth(name.substr(0, name.find('/'))); }

// Whether the unit `unit` lies at or below the region `region` (a unit name).
bool regionCovers(const std::string& region, const std::string& unit) {
    if (region.empty()) return true;
    if (isFull(region)) return unit == region;
    // The added slash keeps "game" from covering "games/g1".
    return unit == region || unit.rfind(region + "/", 0) == 0;
}

// "", "a", "a/b", ... up to `name` itself.
std::vector<std::string> prefixesOf(const std::string& name) {
    // "match/en_US/u1" gives "", "match", "match/en_US" and the name itself. Callers look these up
    // one by one, so finding what lies above a unit costs one lookup per level and no scan.
    std::vector<std::string> out{std::string()};
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) out.push_back(name.substr(0, at));
    if (!name.empty()) out.push_back(name);
    return out;
}

// Every location below `name` down to the units, for a new value there.
void collectUnits(const std::string& name, const Node& value, std::set<std::string>& out) {
    // The location itself goes in even when its value is an object, because a leaf that stood
    // there before must then be deleted. An object with g1 and g2 at "games" gives "games",
    // "games/g1" and "games/g2".
    out.insert(name);
    if (isFull(name) || !value.isObject()) return;
    for (const auto& [key, child] : value.children()) collectUnits(name.empty() ? key : name + "/" + key, child, out);
}

// Makes a key match only itself inside a Redis pattern: "a*b" becomes "a\*b".
std::string globEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || c == '^') out += '\\';
        out += c;
    }
    return out;
}

// Uses the length from the reply, so zero bytes in the text survive. A nil or missing reply gives
// an empty string.
std::string replyText(const redisReply* reply) {
    return reply && reply->str ? std::string(reply->str, reply->len) : std::string();
}

}  // namespace

// [SECTION] units

std::string RedisStore::unitName(const Path& path) {
    const auto& keys = path.keys();
    if (keys.empty()) return {};
    // A path shorter than its unit depth keeps its length: "games" stays as it is, while
    // "games/g1/state" is cut to "games/g1" and "match/en_US/u1/x" to "match/en_US/u1".
    const std::size_t depth = std::min(keys.size(), fullDepth(keys[0]));
    std::string name = keys[0];
    for (std::size_t i = 1; i < depth; ++i) name += "/" + keys[i];
    return name;
}

Path RedisStore::unitPath(const std::string& name) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    // The empty name is the root and must give a path without keys; splitting it would give one
    // empty key.
    while (!name.empty()) {
        const auto slash = name.find('/', start);
        keys.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return Path(std::move(keys));
}

Node RedisStore::buildTree(const Fetched& fetched) {
    constexpr std::size_t kKnownUnits = 4096;
    Node tree;
    for (const auto& unit : fetched.units) {
        if (unit.known) {
            tree.set(unitPath(unit.name), _known[unit.name].node);
            continue;
        }
        // Empty text means that the unit is not stored. The tree gets nothing there, but commit()
        // still checks the unit's version.
        if (unit.json.empty()) continue;
        // With false as the last argument the parser returns a discarded value and does not throw,
        // so an unreadable unit is logged and the others are still built.
        const json value = json::parse(unit.json, nullptr, false);
        std::string error;
        const Path path = unitPath(unit.name);
        auto node = value.is_discarded() ? std::nullopt : Node::fromJson(value, _options.limits, path.depth(), &error);
        if (!node) {
            _log.error("redis_unit_unreadable", {{"unit", unit.name}, {"cause", error.empty() ? "not JSON" : error}});
            continue;
        }
        if (_known.size() >= kKnownUnits) _known.clear();
        // The text is kept beside the node because a later "k" answer carries no data: fetch()
        // fills in this text, and commit() compares the new text with it.
        _known[unit.name] = Known{unit.version, *node, unit.json};
        tree.set(path, std::move(*node));
    }
    return tree;
}

// [SECTION] connections

struct RedisStore::WriteOp {
    WriteRequest request;
    std::int64_t nowMs = 0;
    WriteDone done;
    std::vector<Path> regions;   // the write's locations, cut at depth 2
    std::vector<std::string> units;  // their unit names
    // Also the key in _queued and the value in the sets of _queuedUnits, where a smaller id means
    // an earlier call.
    std::uint64_t id = 0;        // call order
    // Set by startNow(). Only a started write is counted in _running, so finish() takes counts
    // back just for those.
    bool started = false;
    bool finished = false;
    std::uint64_t echoSeq = 0;   // reported once the subscriber has seen this sequence
    int attempts = 0;
    WriteResult result;
};


RedisStore::RedisStore(boost::asio::io_context& io, Options options, ServerLog& log)
    : _io(io), _options(std::move(options)), _log(log), _writer(_options.limits), _retryCommands(io),
      _retrySubscriber(io), _sweep(io) {}

RedisStore::~RedisStore() {
    *_alive = false;
    _commands.reset();
    _subscriber.reset();
}

// Stays with the first address that answers a ping; if none does, error holds the cause from the
// last one tried. The two connections are opened after the ping and recover through their own loss
// handlers, so true means that a server answered, not that both connections are up.
bool RedisStore::open(std::string& error) {
    std::string why;
    for (std::size_t i = 0; i < _options.addresses.size(); ++i) {
        if (RedisConnection::ping(_options.addresses[i], why)) {
            _address = i;
            connectCommands();
            connectSubscriber();
            sweepChannels();
            _log.info("redis_store_open", {{"redis", _options.addresses[i].host + ":" +
                                                         std::to_string(_options.addresses[i].port)},
                                           {"prefix", _options.prefix}});
            return true;
        }
    }
    error = why;
    return false;
}

void RedisStore::connectCommands() {
    if (_closed) return;
    _commands = std::make_unique<RedisConnection>(_io, _options.addresses[_address]);
    std::string error;
    // Serves both a lost connection and a failed open(). The weak pointer expires with the store,
    // so a posted call or timer that runs late returns before it touches a member.
    auto retry = [this, alive = std::weak_ptr<bool>(_alive)](const std::string& why) {
        if (alive.expired() || _closed) return;
        _log.error("redis_connection_lost", {{"connection", "commands"}, {"cause", why}});
        _commands.reset();
        // Goes round the addresses: with two of them, 0 becomes 1 and 1 becomes 0. A single
        // address is simply tried again after the pause.
        _address = (_address + 1) % _options.addresses.size();
        _retryCommands.expires_after(kRetry);
        _retryCommands.async_wait([this, alive](boost::system::error_code ec) {
            if (!ec && !alive.expired()) connectCommands();
        });
    };
    _commands->setLossHandler(retry);
    // Posted, so the handler, which resets _commands, runs after this function has returned.
    if (!_commands->open(error)) boost::asio::post(_io, [retry, error] { retry(error); });
}

void RedisStore::connectSubscriber() {
    if (_closed) return;
    // Uses the address that the commands connection last moved to, so the subscriber follows it to
    // another server.
    _subscriber = std::make_unique<RedisConnection>(_io, _options.addresses[_address]);
    _subscriber->setPushHandler([this](redisReply* reply) { onPush(reply); });
    auto lost = [this, alive = std::weak_ptr<bool>(_alive)](const std::string& why) {
        if (alive.expired() || _closed) return;
        _log.error("redis_connection_lost", {{"connection", "subscriber"}, {"cause", why}});
        // Every change from now until the subscriptions are back is missed:
        // forget the cache, and fetch and push every watched location anew.
        _subscriber.reset();
        // The next connection starts without subscriptions; they are entered again from _watches
        // once it is open.
        _channels.clear();
        for (auto& [path, watch] : _watches) {
            if (watch.state == WatchState::Ready) setCoverage(path, -1);
            watch.state = WatchState::Subscribing;
            watch.resync = true;
            // Makes the reply to a fetch sent before the loss stale. Installing it would hide the
            // messages missed since.
            ++watch.generation;
            watch.buffer.clear();
            _pending.insert(path);
        }
        _cache = Node();
        _overlay.reset();
        _versions.clear();
        // The messages these writes wait for will not come over the lost connection. With 0 a
        // finished write is reported as soon as it reaches the front of _writes.
        for (auto& op : _writes) op->echoSeq = 0;
        completeWrites();
        _retrySubscriber.expires_after(kRetry);
        _retrySubscriber.async_wait([this, alive](boost::system::error_code ec) {
            if (!ec && !alive.expired()) connectSubscriber();
        });
    };
    _subscriber->setLossHandler(lost);
    std::string error;
    if (!_subscriber->open(error)) {
        boost::asio::post(_io, [lost, error] { lost(error); });
        return;
    }
    for (const auto& [path, watch] : _watches) {
        for (const auto& key : channelsOf(path, _options.prefix)) {
            for (int i = 0; i < watch.refs; ++i) addChannel(key);
        }
    }
}

void RedisStore::close() {
    if (_closed) return;
    // Set before the connections are closed, so a loss handler called from there returns at once
    // and starts no timer.
    _closed = true;
    _retryCommands.cancel();
    _retrySubscriber.cancel();
    _sweep.cancel();
    if (_subscriber) _subscriber->close();
    if (_commands) _commands->close();
}

void RedisStore::fetch(const std::vector<Path>& regions, FetchDone done, bool useKnown) {
    // Without a connection the callback gets nothing. It is posted, so it runs after the caller
    // has finished its own step.
    if (!_commands || _closed) {
        boost::asio::post(_io, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // The arguments follow the layout of kFetch, and the count at index 5 is filled in below. If
    // "games/g1" is known at version 41, the tail reads "1", "games/g1", "41", "games/g1": the
    // known pair first, then the location to read.
    std::vector<std::string> args{"EVAL", redis_scripts::kFetch, "0", _options.prefix, kDeepKeys, "0"};
    std::size_t known = 0;
    for (const auto& region : regions) {
        const auto it = useKnown ? _known.find(unitName(region)) : _known.end();
        if (it == _known.end()) continue;
        args.push_back(it->first);
        args.push_back(std::to_string(it->second.version));
        ++known;
    }
    args[5] = std::to_string(known);
    for (const auto& region : regions) args.push_back(unitName(region));
    _commands->command(args, [this, regions, done = std::move(done)](redisReply* reply) mutable {
        // The script answers in flat groups of four, so another length cannot be taken apart. A
        // missing reply ends the same way but is not logged here.
        if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements % 4 != 0) {
            if (reply) _log.error("redis_fetch_failed", {{"cause", replyText(reply)}});
            done(std::nullopt);
            return;
        }
        Fetched fetched;
        for (std::size_t i = 0; i < reply->elements; i += 4) {
            const std::string kind = replyText(reply->element[i]);
            std::string name = replyText(reply->element[i + 1]);
            // The script gives "0" for a unit or set without a version, and the commit script
            // reads a missing version as "0" too, so creating a unit is checked for conflicts just
            // like changing one.
            const std::uint64_t version = std::strtoull(replyText(reply->element[i + 2]).c_str(), nullptr, 10);
            if (kind == "k") {
                // Unchanged since this gateway last had it (the script saw that version).
                const auto it = _known.find(name);
                if (it == _known.end() || it->second.version != version) {
                    // _known can change while the request is under way. With useKnown false the
                    // script is told no versions and has to send the data, so this detour happens
                    // at most once per call.
                    fetch(regions, std::move(done), false);  // forgotten meanwhile: ask for the data
                    return;
                }
                fetched.units.push_back({std::move(name), version, it->second.json, true});
            } else if (kind == "u") {
                fetched.units.push_back({std::move(name), version, replyText(reply->element[i + 3])});
            } else {
                // The version of a set of child keys. commit() checks it, so a child added or
                // removed since the read counts as a conflict.
                fetched.sets.emplace_back(std::move(name), version);
            }
        }
        done(std::move(fetched));
    });
}

// [SECTION] writes


void RedisStore::write(WriteRequest request, std::int64_t nowMs, WriteDone done) {
    auto op = std::make_shared<WriteOp>();
    auto cut = [](const Path& path) { return unitPath(unitName(path)); };
    if (request.kind == WriteRequest::Kind::Merge && !request.merge.empty()) {
        for (const auto& [relative, value] : request.merge) {
            // Several merge entries can share a region: "g1/a", "g1/b" and "g2" merged at "games"
            // give the two regions "games/g1" and "games/g2".
            const Path region = cut(request.path.child(relative));
            if (std::find(op->regions.begin(), op->regions.end(), region) == op->regions.end()) {
                op->regions.push_back(region);
            }
        }
    } else {
        // A merge without entries comes here too, so a write has at least one region to read and
        // to queue under.
        op->regions.push_back(cut(request.path));
    }
    for (const auto& region : op->regions) op->units.push_back(unitName(region));
    op->request = std::move(request);
    op->nowMs = nowMs;
    op->done = std::move(done);
    op->id = ++_lastWriteId;
    // Entered before the first attempt, because completeWrites() reports from the front of this
    // list and the attempt may finish at once.
    _writes.push_back(op);
    if (mayStart(*op)) {
        startNow(op);
        attempt(op);
        return;
    }
    // Holds waiting writes only. startNow() removes a name with its last id, so a set found here
    // has at least one id and mayStart() can read the first without a test.
    for (const auto& name : op->units) _queuedUnits[name].insert(op->id);
    _queued.emplace(op->id, std::move(op));
}

// Overlap means the same place in the tree, above it or below it. "games/g1" meets "", "games" and
// itself through the prefix lookups; "games" meets "games/g1" through the range search that
// follows.
bool RedisStore::overlapsAny(const std::map<std::string, int>& units, const std::string& name) {
    if (units.empty()) return false;
    for (const auto& prefix : prefixesOf(name)) {
        if (units.count(prefix)) return true;
    }
    if (name.empty()) return true;
    // Searching from "games/" and not from "games" steps over names such as "games-old", which
    // sort between the two. Names below a location lie next to each other in the map, so looking
    // at the first one is enough.
    const std::string below = name + "/";
    const auto it = units.lower_bound(below);
    return it != units.end() && it->first.compare(0, below.size(), below) == 0;
}

template <typename Visit>
void RedisStore::forQueuedOverlapping(const std::string& name, Visit visit) const {
    // Queued writes at `name`, above it, and below it.
    for (const auto& prefix : prefixesOf(name)) {
        if (const auto it = _queuedUnits.find(prefix); it != _queuedUnits.end()) visit(it->second);
    }
    // For the root this prefix is empty and the loop runs through the whole index. The test inside
    // leaves out the root's own entry, which the first loop has visited already.
    const std::string below = name.empty() ? std::string() : name + "/";
    for (auto it = _queuedUnits.lower_bound(below); it != _queuedUnits.end(); ++it) {
        if (it->first.compare(0, below.size(), below) != 0) break;
        if (!it->first.empty() && it->first != name) visit(it->second);
    }
}

bool RedisStore::mayStart(const WriteOp& op) const {
    // A write waits while a running write, or an earlier queued one,
    // overlaps it; each test is a few lookups in the unit indexes, so a long
    // queue costs nothing per write.
    for (const auto& name : op.units) {
        if (overlapsAny(_running, name)) return false;
        bool earlier = false;
        // The sets are ordered, so the first id is the earliest call. The strict comparison lets a
        // queued write pass its own entry: of ids 4 and 7 on "games/g1", 4 may start and 7 waits.
        forQueuedOverlapping(name, [&](const std::set<std::uint64_t>& ids) { earlier = earlier || *ids.begin() < op.id; });
        if (earlier) return false;
    }
    return true;
}

// Moves a write from the queued index to the running one. This comes before attempt(), so
// mayStart() sees the write when it judges later ones.
void RedisStore::startNow(const std::shared_ptr<WriteOp>& op) {
    for (const auto& name : op->units) {
        ++_running[name];
        if (const auto it = _queuedUnits.find(name); it != _queuedUnits.end()) {
            it->second.erase(op->id);
            if (it->second.empty()) _queuedUnits.erase(it);
        }
    }
    _queued.erase(op->id);
    op->started = true;
}

void RedisStore::startAfter(const WriteOp& finished) {
    // Only the queued writes that overlap the finished one can have been
    // waiting for it; they start in call order.
    std::set<std::uint64_t> candidates;
    for (const auto& name : finished.units) {
        forQueuedOverlapping(name, [&](const std::set<std::uint64_t>& ids) { candidates.insert(ids.begin(), ids.end()); });
    }
    std::vector<std::shared_ptr<WriteOp>> startable;
    for (const auto id : candidates) {
        const auto it = _queued.find(id);
        if (it == _queued.end() || !mayStart(*it->second)) continue;
        auto op = it->second;
        // Marked as running inside the loop, so a later candidate that overlaps this write is held
        // back. The attempts wait until after the loop, since one that fails at once comes back
        // into startAfter() through finish().
        startNow(op);
        startable.push_back(std::move(op));
    }
    for (const auto& op : startable) attempt(op);
}

void RedisStore::attempt(const std::shared_ptr<WriteOp>& op) {
    if (_closed) {
        finish(op, {WriteStatus::Failed, "the database cannot store writes now"});
        return;
    }
    // Counts the attempt that is about to run: the 64th still goes ahead, and the 65th gives up
    // after 64 commits were answered with 0.
    if (++op->attempts > kMaxAttempts) {
        _log.warning("redis_write_contended", {{"path", op->request.path.toString()},
                                               {"attempts", std::to_string(kMaxAttempts)}});
        finish(op, {WriteStatus::Failed, "the write met too many concurrent writes"});
        return;
    }
    // Reads again on each attempt, so after a conflict the write is applied to the newer data and
    // not to the tree that lost.
    fetch(op->regions, [this, op](std::optional<Fetched> fetched) {
        if (!fetched) {
            finish(op, {WriteStatus::Failed, "the database is unreachable: the write was not stored"});
            return;
        }
        commit(op, *fetched);
    });
}

void RedisStore::commit(const std::shared_ptr<WriteOp>& op, const Fetched& fetched) {
    Node tree = buildTree(fetched);
    // Changes the tree in place. From here on tree holds the new state, while fetched still has
    // the old texts and versions to compare and check against.
    TreeWriter::Outcome outcome = _writer.apply(tree, op->request, op->nowMs);
    // A refused write and one without changes end here, before anything is sent to be stored.
    if (outcome.result.status != WriteStatus::Ok || outcome.change.entries.empty()) {
        finish(op, std::move(outcome.result));
        return;
    }
    // The units the write may have changed: those read, and those its new
    // values create.
    std::map<std::string, const UnitData*> old;
    // These pointers lead into fetched.units, which stays unchanged for the whole call.
    for (const auto& unit : fetched.units) old[unit.name] = &unit;
    std::set<std::string> candidates;
    for (const auto& [name, unit] : old) candidates.insert(name);
    // New values can create units that the read did not return: an object with a new key g3 set at
    // "games" also needs "games/g3". An entry at or below a full unit belongs to that one unit.
    for (const auto& [path, value] : outcome.change.entries) {
        const std::string name = unitName(path);
        if (isFull(name)) {
            candidates.insert(name);
        } else {
            collectUnits(name, value, candidates);
        }
    }
    // The arguments follow the layout of kCommit: the number of checks at index 4, the checks as
    // triples, the number of changed units at countAt, their name and text pairs, and the message
    // last.
    std::vector<std::string> args{"EVAL", redis_scripts::kCommit, "0", _options.prefix, ""};
    std::size_t checks = 0;
    // Units that were read but stay the same are checked as well, because apply() saw them and its
    // outcome may rest on them.
    for (const auto& unit : fetched.units) {
        args.insert(args.end(), {"u", unit.name, std::to_string(unit.version)});
        ++checks;
    }
    for (const auto& [name, version] : fetched.sets) {
        args.insert(args.end(), {"i", name, std::to_string(version)});
        ++checks;
    }
    // Checked in the same script run as the versions, so a lease that passes on between the read
    // and the commit still stops the write.
    if (op->request.lease) {
        args.insert(args.end(), {"l", op->request.lease->first, op->request.lease->second});
        ++checks;
    }
    args[4] = std::to_string(checks);
    const std::size_t countAt = args.size();
    args.emplace_back();
    json units = json::array();
    auto written = std::make_shared<std::vector<std::pair<std::string, Known>>>();
    for (const auto& name : candidates) {
        Node value = tree.at(unitPath(name));
        // Above the unit depth just a leaf is stored; an object there lives in its deeper units.
        // Writing 5 to "games" therefore stores the unit "games" and deletes "games/g1", where
        // nothing is left.
        if (!isFull(name) && !value.isLeaf()) value = Node();
        // Straight from the tree: building a JSON value first cost a gateway
        // half its core thread on rooms of a few kilobytes.
        std::string text;
        if (!value.isNull()) value.appendJson(text);
        const auto before = old.find(name);
        // Empty text stands for an absent unit on both sides, so a unit that was not there and
        // still is not gets skipped, like one whose text is the same. Skipped units keep their
        // version and cause no conflicts for others.
        if (text == (before == old.end() ? std::string() : before->second->json)) continue;
        units.push_back(name);
        args.push_back(name);
        args.push_back(text);
        written->emplace_back(name, Known{0, std::move(value), std::move(text)});
    }
    if (units.empty()) {
        // The write leaves every unit as it was: nothing to store or push.
        finish(op, {});
        return;
    }
    args[countAt] = std::to_string(units.size());
    json entries = json::array();
    for (const auto& [path, value] : outcome.change.entries) entries.push_back(json::array({path.toString(), value.toJson()}));
    // These are the keys onPush() reads. The opening brace is cut off below, so with sequence 42
    // the text {"b":...} is published as {"s":42,"b":...}.
    const std::string message = json{{"b", outcome.change.base.toString()},
                                     {"m", outcome.change.merge},
                                     {"u", units},
                                     {"e", std::move(entries)}}
                                    .dump();
    args.push_back(message.substr(1));  // the script puts the sequence first
    if (!_commands) {
        finish(op, {WriteStatus::Failed, "the database is unreachable: the write was not stored"});
        return;
    }
    _commands->command(args, [this, op, units, written](redisReply* reply) {
        // A script error or a lost connection ends the write as failed; the reply 0 is the one
        // that leads to another attempt.
        if (!reply || reply->type != REDIS_REPLY_INTEGER) {
            _log.error("redis_commit_failed", {{"path", op->request.path.toString()},
                                               {"cause", reply ? replyText(reply) : "connection lost"}});
            finish(op, {WriteStatus::Failed, "the write could not be stored"});
            return;
        }
        if (reply->integer == 0) {
            attempt(op);  // a unit changed since it was read: prepare again
            return;
        }
        if (reply->integer < 0) {
            finish(op, {WriteStatus::Denied, "the lease of this writer has passed to another"});
            return;
        }
        const auto seq = static_cast<std::uint64_t>(reply->integer);
        // Remembers the new texts under the new sequence, so the next read of these units can be
        // answered without data. A deleted unit is forgotten, as its version went with its hash.
        for (auto& [name, known] : *written) {
            if (known.json.empty()) {
                _known.erase(name);
            } else {
                known.version = seq;
                _known[name] = std::move(known);
            }
        }
        for (const auto& name : units) {
            // If this gateway is subscribed to a unit it changed, the commit's message comes back
            // here. The result waits for it, so listeners hear of the change before the writer is
            // told it is done. Without a subscription echoSeq stays 0 and nothing is awaited.
            if (subscribedFor(name.get<std::string>())) op->echoSeq = seq;
        }
        finish(op, {});
    });
}

void RedisStore::finish(const std::shared_ptr<WriteOp>& op, WriteResult result) {
    if (op->finished) return;
    op->result = std::move(result);
    op->finished = true;
    // The units are freed before completeWrites(), because a callback there may call write(), and
    // its mayStart() must not meet this finished write as a running one.
    for (const auto& name : op->started ? op->units : std::vector<std::string>()) {
        const auto it = _running.find(name);
        if (it != _running.end() && --it->second <= 0) _running.erase(it);
    }
    completeWrites();
    // The queued writes start after the callbacks. A new write made by a callback still cannot
    // overtake them, since it finds their smaller ids in _queuedUnits.
    if (op->started) startAfter(*op);
}

void RedisStore::completeWrites() {
    // Stops at the first write that is unfinished or whose message has not come, even if later
    // ones are ready: a finished write 8 waits for write 7. An echoSeq of 0 passes this test at
    // once.
    while (!_writes.empty() && _writes.front()->finished && _writes.front()->echoSeq <= _processedSeq) {
        // Taken off the list before its callback runs, because the callback may add writes or lead
        // back into this loop.
        auto op = std::move(_writes.front());
        _writes.pop_front();
        if (op->done) op->done(op->result);
    }
}

// [SECTION] reads

void RedisStore::read(const Path& path, ReadDone done) {
    // A region under a ready watch is answered from the cache without asking Redis, so done runs
    // before read() returns.
    if (regionReady(path)) {
        done(_cache.at(path));
        return;
    }
    if (const auto it = _watches.find(path); it != _watches.end() && it->second.state != WatchState::Ready) {
        // The watch is about to fetch this location anyway. installWatch() answers the read from
        // the fresh cache, or unwatch() passes it through read() again if the watch ends first.
        it->second.waiting.push_back(std::move(done));
        return;
    }
    fetch({path}, [this, path, done = std::move(done)](std::optional<Fetched> fetched) {
        if (!fetched) {
            _log.error("redis_read_failed", {{"path", path.toString()}});
            done(Node());
            return;
        }
        // Whole units were fetched, and the caller gets its own part: "games/g1/score" is taken
        // out of the unit "games/g1".
        done(buildTree(*fetched).at(path));
    });
}

void RedisStore::prepareRead(const Path& path, std::function<void()> ready) {
    if (regionReady(path)) {
        ready();
        return;
    }
    fetch({path}, [this, ready = std::move(ready)](std::optional<Fetched> fetched) {
        std::vector<std::string> held;
        if (fetched) {
            const Node tree = buildTree(*fetched);
            for (const auto& unit : fetched->units) {
                // Pushes keep a covered unit current in the cache, so only the others become loose
                // units for inspect() to lay over it.
                if (coveredReady(unit.name)) continue;
                Loose& loose = _loose[unit.name];
                loose.node = tree.at(unitPath(unit.name));
                _overlay.reset();
                // Counted, because several calls can hold the same unit at once. The count keeps
                // pruneLoose() from dropping the unit while ready() runs, and is taken back right
                // after.
                ++loose.holds;
                held.push_back(unit.name);
            }
        }
        ready();
        for (const auto& name : held) --_loose[name].holds;
        pruneLoose();
    });
}

void RedisStore::inspect(const std::function<void(const Node& tree)>& inspect) {
    if (_loose.empty()) {
        inspect(_cache);
        return;
    }
    // The cache with the loose units laid over it, made again only after
    // either changed: the re-check of many listens after a write inspects
    // once per listen, and each lay-over copies the maps on its way (the
    // Users map of every player, for a player's unit).
    if (!_overlay) {
        Node tree = _cache;  // shares structure: only the paths set below are copied
        for (const auto& [name, loose] : _loose) {
            // A watch may have become ready since the loose copy was fetched. Pushes update its
            // cached value but not the loose one, so the cache wins.
            if (coveredReady(name)) continue;
            // Above the unit depth just a leaf is laid over. An object's children come as units of
            // their own, and setting the object here could hide other children that the cache
            // holds.
            if (isFull(name)) {
                tree.set(unitPath(name), loose.node);
            } else if (loose.node.isLeaf()) {
                tree.set(unitPath(name), loose.node);
            }
        }
        _overlay = std::move(tree);
    }
    inspect(*_overlay);
}

void RedisStore::pruneLoose() {
    for (auto it = _loose.begin(); it != _loose.end();) {
        // Kept while a listen waits for its own fetch: the rules may check
        // that listen again meanwhile.
        if (it->second.holds <= 0 && !coveredPending(it->first)) {
            it = _loose.erase(it);
            _overlay.reset();
        } else {
            ++it;
        }
    }
}

// [SECTION] watches and pushes

std::vector<std::string> RedisStore::channelsOf(const Path& path, const std::string& prefix) {
    const std::string channel = prefix + "c:";
    const std::string name = unitName(path);
    if (name.empty()) return {"p" + globEscape(channel) + "*"};
    if (isFull(name)) return {"s" + channel + name};
    return {"s" + channel + name, "p" + globEscape(channel + name) + "/*"};
}

void RedisStore::addChannel(const std::string& key) {
    // Only a new entry sends a subscribe. A channel that the sweep is giving up is still in the
    // map, so it gains a reference here, and onPush() subscribes it again once the unsubscribe is
    // confirmed.
    auto [it, added] = _channels.try_emplace(key);
    Channel& channel = it->second;
    ++channel.refs;
    if (added) {
        channel.pattern = key[0] == 'p';
        sendSubscribe(key, true);
    }
}

void RedisStore::releaseChannel(const std::string& key) {
    // Unsubscribed by the sweep, so a location listened again soon keeps it.
    if (const auto it = _channels.find(key); it != _channels.end()) --it->second.refs;
}

void RedisStore::sendSubscribe(const std::string& key, bool subscribe) {
    // With the connection down nothing is sent; connectSubscriber() subscribes for the watches
    // when it is back.
    if (!_subscriber) return;
    const bool pattern = key[0] == 'p';
    const char* verb = subscribe ? (pattern ? "PSUBSCRIBE" : "SUBSCRIBE") : (pattern ? "PUNSUBSCRIBE" : "UNSUBSCRIBE");
    _subscriber->subscribe({verb, key.substr(1)});
}

void RedisStore::sweepChannels() {
    for (auto& [key, channel] : _channels) {
        // A channel whose subscribe is not confirmed yet is left for a later sweep, so its two
        // requests are not under way together.
        if (channel.refs <= 0 && channel.state == ChannelState::Subscribed) {
            channel.state = ChannelState::Unsubscribing;
            sendSubscribe(key, false);
        }
    }
    _sweep.expires_after(kSweepEvery);
    _sweep.async_wait([this, alive = std::weak_ptr<bool>(_alive)](boost::system::error_code ec) {
        if (!ec && !alive.expired() && !_closed) sweepChannels();
    });
}

void RedisStore::onPush(redisReply* reply) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements < 3) return;
    const std::string type = replyText(reply->element[0]);
    if (type == "message" || type == "pmessage") {
        // A pattern message names the pattern before the channel, which moves the payload from
        // element 2 to element 3.
        const std::string payload = replyText(reply->element[type == "message" ? 2 : 3]);
        const json body = json::parse(payload, nullptr, false);
        auto message = std::make_shared<Message>();
        // The types are tested before any get(), because nlohmann::json throws when a value has
        // another type.
        bool ok = body.is_object() && body.contains("s") && body["s"].is_number_unsigned() && body.contains("e") &&
                  body["e"].is_array() && body.contains("u") && body["u"].is_array();
        std::string error;
        if (ok) {
            message->seq = body["s"].get<std::uint64_t>();
            const auto base = Path::parse(body.value("b", std::string("/")), _options.limits, &error);
            ok = base.has_value();
            if (ok) message->base = *base;
            message->merge = body.value("m", false);
            for (const auto& unit : body["u"]) {
                if (unit.is_string()) message->units.push_back(unit.get<std::string>());
            }
            for (const auto& entry : body["e"]) {
                // One bad entry makes the whole message unreadable; those after it are not parsed.
                if (!ok) break;
                const auto path = entry.is_array() && entry.size() == 2 && entry[0].is_string()
                                      ? Path::parse(entry[0].get<std::string>(), _options.limits, &error)
                                      : std::nullopt;
                auto node = path ? Node::fromJson(entry[1], _options.limits, path->depth(), &error) : std::nullopt;
                ok = node.has_value();
                if (ok) message->entries.emplace_back(*path, std::move(*node));
            }
        }
        if (!ok) {
            _log.error("redis_message_unreadable", {{"cause", error.empty() ? "malformed" : error}});
            return;
        }
        onMessage(message);
        return;
    }
    // Builds the same key as channelsOf(): "psubscribe" and "punsubscribe" begin with p, and
    // "subscribe" and "unsubscribe" do not.
    const std::string key = (type[0] == 'p' ? "p" : "s") + replyText(reply->element[1]);
    if (type == "subscribe" || type == "psubscribe") {
        onChannelConfirmed(key);
    } else if (type == "unsubscribe" || type == "punsubscribe") {
        const auto it = _channels.find(key);
        if (it == _channels.end() || it->second.state != ChannelState::Unsubscribing) return;
        // A watch came back while the unsubscribe was under way. The channel is asked for again,
        // and the confirmation goes through onChannelConfirmed(), which can then start the fetch
        // of that watch.
        if (it->second.refs > 0) {
            it->second.state = ChannelState::Subscribing;
            sendSubscribe(key, true);
        } else {
            _channels.erase(it);
        }
    }
}

void RedisStore::onChannelConfirmed(const std::string& key) {
    const auto it = _channels.find(key);
    if (it == _channels.end() || it->second.state != ChannelState::Subscribing) return;
    it->second.state = ChannelState::Subscribed;
    std::vector<Path> startable;
    for (const auto& path : _pending) {
        if (_watches[path].state != WatchState::Subscribing) continue;
        bool all = true;
        for (const auto& channel : channelsOf(path, _options.prefix)) {
            const auto c = _channels.find(channel);
            all = all && c != _channels.end() && c->second.state == ChannelState::Subscribed;
        }
        if (all) startable.push_back(path);
    }
    for (const auto& path : startable) startWatchFetch(path);
}

void RedisStore::watch(const Path& path) {
    Watch& watch = _watches[path];
    // The first call for a path subscribes and fetches, and later ones only add to the count, so
    // each watch() needs its own unwatch().
    if (watch.refs++ > 0) return;
    for (const auto& key : channelsOf(path, _options.prefix)) addChannel(key);
    if (regionReady(path)) {
        // Another watch keeps this location's units already.
        watch.state = WatchState::Ready;
        // This watch adds its own coverage, so the units stay in the cache when the other watch
        // ends.
        setCoverage(path, +1);
        return;
    }
    watch.state = WatchState::Subscribing;
    _pending.insert(path);
    bool all = true;
    for (const auto& key : channelsOf(path, _options.prefix)) all = all && _channels[key].state == ChannelState::Subscribed;
    // Channels that are subscribed already send no new confirmation, so the fetch has to start
    // here. Otherwise onChannelConfirmed() starts it.
    if (all) startWatchFetch(path);
}

void RedisStore::unwatch(const Path& path) {
    const auto it = _watches.find(path);
    if (it == _watches.end() || --it->second.refs > 0) return;
    // Coverage goes down before dropUncovered() asks which units another watch still covers.
    if (it->second.state == WatchState::Ready) setCoverage(path, -1);
    _pending.erase(path);
    for (const auto& key : channelsOf(path, _options.prefix)) releaseChannel(key);
    auto waiting = std::move(it->second.waiting);
    _watches.erase(it);
    dropUncovered(path);
    pruneLoose();
    // Reads that waited for this watch read the location afresh.
    for (auto& done : waiting) read(path, std::move(done));
}

void RedisStore::startWatchFetch(const Path& path) {
    Watch& watch = _watches[path];
    // From here on onMessage() buffers messages for this region. A commit that Redis runs after
    // the fetch, but whose message arrives before the data is installed, is thereby kept.
    watch.state = WatchState::Fetching;
    const std::uint64_t generation = ++watch.generation;
    fetch({path}, [this, path, generation](std::optional<Fetched> fetched) {
        const auto it = _watches.find(path);
        // The watch may have ended, or a newer fetch or a lost subscriber may have raised the
        // generation. In these cases the reply no longer belongs to the current state.
        if (it == _watches.end() || it->second.generation != generation) return;
        if (!fetched) {
            // Redis is being reconnected: try again shortly.
            auto timer = std::make_shared<boost::asio::steady_timer>(_io, kRetry);
            timer->async_wait([this, timer, path, generation, alive = std::weak_ptr<bool>(_alive)](
                                  boost::system::error_code ec) {
                if (ec || alive.expired()) return;
                const auto again = _watches.find(path);
                // The state stays Fetching during the pause, so messages go on being buffered for
                // the next try.
                if (again != _watches.end() && again->second.generation == generation) startWatchFetch(path);
            });
            return;
        }
        installWatch(path, *fetched);
    });
}

void RedisStore::installWatch(const Path& path, const Fetched& fetched) {
    const std::string region = unitName(path);
    const Node tree = buildTree(fetched);
    for (const auto& unit : fetched.units) {
        // The fetch also returns the locations above the region, which this watch does not cover.
        // Units under another ready watch are left alone, because pushes may have brought them
        // past this fetch and its older value would set them back.
        if (!regionCovers(region, unit.name) || coveredReady(unit.name)) continue;
        const Path at = unitPath(unit.name);
        Node value = tree.at(at);
        _overlay.reset();
        if (isFull(unit.name)) {
            _cache.set(at, std::move(value));
        } else if (value.isLeaf()) {
            _cache.set(at, std::move(value));
        } else if (_cache.at(at).isLeaf()) {
            // A leaf is cached where Redis no longer has one. It is cleared, and the deeper units
            // supply what lies there now.
            _cache.set(at, Node());
        }
        // applyMessage() compares with this version, so buffered messages that the fetch already
        // includes have no effect: at version 41, messages 40 and 41 are skipped and 42 is
        // applied.
        _versions[unit.name] = unit.version;
    }
    Watch& watch = _watches[path];
    watch.state = WatchState::Ready;
    _pending.erase(path);
    setCoverage(path, +1);
    // Moved out before the callbacks run, since one that calls unwatch() can erase this watch and
    // end the reference to it.
    auto waiting = std::move(watch.waiting);
    auto buffer = std::move(watch.buffer);
    const bool resync = watch.resync;
    watch.resync = false;
    for (auto& done : waiting) done(_cache.at(path));  // the listens' first data, before any change
    if (resync && _listener) {
        // What changed while the subscriber was away is unknown, so the listener gets the whole
        // location as a single change at its own path.
        Change change;
        change.base = path;
        change.entries.emplace_back(path, _cache.at(path));
        change.read = [this](const Path& at) { return _cache.at(at); };
        _listener(change);
    }
    for (const auto& message : buffer) applyMessage(*message);
    pruneLoose();
}

void RedisStore::setCoverage(const Path& path, int delta) {
    const std::string region = unitName(path);
    // Counts by unit, not by path: watches of "games/g1/a" and "games/g1/b" both count for
    // "games/g1", which stays covered until the second one ends. An entry at 0 is erased, so
    // coveredReady() only has to look for the key.
    if ((_readyRegions[region] += delta) <= 0) _readyRegions.erase(region);
    // inspect() leaves covered units out of the overlay, so a change in coverage can make it
    // wrong.
    _overlay.reset();
}

bool RedisStore::coveredReady(const std::string& unit) const {
    // A region covers the units below it, and a unit only itself.
    for (const auto& prefix : prefixesOf(unit)) {
        if (_readyRegions.count(prefix)) return true;
    }
    return false;
}

bool RedisStore::regionReady(const Path& path) const { return coveredReady(unitName(path)); }

bool RedisStore::coveredPending(const std::string& unit) const {
    for (const auto& path : _pending) {
        if (regionCovers(unitName(path), unit)) return true;
    }
    return false;
}

bool RedisStore::subscribedFor(const std::string& unit) const {
    const std::string channel = _options.prefix + "c:";
    auto subscribed = [this](const std::string& key) {
        const auto it = _channels.find(key);
        return it != _channels.end() && it->second.state == ChannelState::Subscribed;
    };
    if (subscribed("s" + channel + unit) || subscribed("p" + globEscape(channel) + "*")) return true;
    for (const auto& prefix : prefixesOf(unit)) {
        if (!prefix.empty() && prefix != unit && subscribed("p" + globEscape(channel + prefix) + "/*")) return true;
    }
    return false;
}

void RedisStore::onMessage(const std::shared_ptr<const Message>& message) {
    // Keeps the highest sequence seen, so a repeated or older message does not set it back.
    _processedSeq = std::max(_processedSeq, message->seq);
    for (const auto& path : _pending) {
        Watch& watch = _watches[path];
        if (watch.state != WatchState::Fetching) continue;
        const std::string region = unitName(path);
        for (const auto& unit : message->units) {
            if (regionCovers(region, unit)) {
                watch.buffer.push_back(message);
                break;
            }
        }
    }
    // The cache and the listener get the change before completeWrites() reports the write that
    // made it. Fetching watches have the message buffered and apply it after their own data.
    applyMessage(*message);
    completeWrites();
}

void RedisStore::applyMessage(const Message& message) {
    std::set<std::string> applied;
    for (const auto& unit : message.units) {
        if (!coveredReady(unit)) continue;
        auto& version = _versions[unit];
        // A message can arrive twice, through an exact channel and a pattern, and once more from a
        // watch's buffer. The first pass records its sequence, so the repeats stop here and the
        // listener is not told again.
        if (version >= message.seq) continue;
        version = message.seq;
        applied.insert(unit);
    }
    if (applied.empty()) return;
    Change change;
    change.base = message.base;
    change.merge = message.merge;
    for (const auto& [path, value] : message.entries) {
        const std::string region = unitName(path);
        if (isFull(region)) {
            if (applied.count(region)) change.entries.emplace_back(path, value);
            continue;
        }
        // An entry above the units: whole when this gateway keeps every unit
        // it changed, else cut into the units it keeps.
        std::size_t touched = 0;
        // If "games" is set to an object and the units "games/g1" and "games/g2" change while only
        // "games/g1" is kept here, touched is 2 and kept is 1, and the listener gets an entry for
        // "games/g1" alone.
        std::size_t kept = 0;
        for (const auto& unit : message.units) {
            if (!regionCovers(region, unit)) continue;
            ++touched;
            kept += applied.count(unit);
        }
        if (touched == kept) {
            change.entries.emplace_back(path, value);
            continue;
        }
        for (const auto& unit : applied) {
            if (!regionCovers(region, unit)) continue;
            const Path at = unitPath(unit);
            Node part = value.at(path.relative(at));
            // A leaf above the units stands for itself only when it is one.
            if (isFull(unit) || part.isLeaf()) change.entries.emplace_back(at, std::move(part));
        }
    }
    if (change.entries.empty()) return;
    // The cache is brought up to date before the listener is called, because change.read looks
    // into it.
    for (const auto& [path, value] : change.entries) _cache.set(path, value);
    _overlay.reset();
    if (_listener) {
        change.read = [this](const Path& at) { return _cache.at(at); };
        _listener(change);
    }
}

void RedisStore::dropUncovered(const Path& path) {
    const std::string region = unitName(path);
    // The names are collected first, because the last loop erases from _versions, which the others
    // walk through.
    std::vector<std::string> names;
    if (region.empty()) {
        for (const auto& [name, version] : _versions) names.push_back(name);
    } else {
        if (_versions.count(region)) names.push_back(region);
        if (!isFull(region)) {
            const std::string below = region + "/";
            for (auto it = _versions.lower_bound(below); it != _versions.end() && it->first.rfind(below, 0) == 0; ++it) {
                names.push_back(it->first);
            }
        }
    }
    for (const auto& name : names) {
        // Another watch may still need the unit: when the watch of "games" ends, one of "games/g1"
        // keeps its unit in the cache.
        if (coveredReady(name)) continue;
        const Path at = unitPath(name);
        // Above the unit depth just a leaf is cleared. Clearing an object there would also remove
        // deeper units that another watch still covers.
        if (isFull(name) || _cache.at(at).isLeaf()) _cache.set(at, Node());
        _overlay.reset();
        _versions.erase(name);
    }
}

}  // namespace cloud
