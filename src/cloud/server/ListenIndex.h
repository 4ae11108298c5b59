// Which connection listens where, and what each change means to each listen.
//
// How a change finds its listens: listens are kept in a map ordered by path
// (key order, segment by segment), so the listens at or below a changed path
// are one contiguous range starting at it, and the listens above it are found
// by looking up each of its ancestors (at most the tree depth). For every
// listen location the push is planned once and its JSON text is built once
// per distinct tag, then shared by every connection listening there.
//
// What a listen at L is sent for a change (entries never overlap):
// - an entry at or above L: an overwrite of L with the part of the entry's
//   value below L ("d" at L);
// - exactly one entry below L: an overwrite at that entry's path;
// - several entries below L: one merge at L with paths relative to L ("m").
// Nothing else is sent, so pushes carry only what changed. The exception is
// a query listen (one with a tag): queries are served unfiltered and the
// client filters them itself, so a child entering a limited window must
// arrive whole; such a listen gets its whole location ("d" at L, tagged)
// whenever a change touches it.
//
// A disconnect removes the connection's listens (the connection passes the
// list it keeps). To add an event type, extend planPush() and buildMessage().
//
// Changes while a dispatch runs: deliver() may drop a connection (its send
// queue overflowed), which removes that connection's listens, and may add
// listens. Both are deferred while dispatch() runs: a removed listen is
// marked dead at once (it gets nothing more) and erased, an added one
// inserted, when the outermost dispatch returns. So the walk never sees a
// container change under it.
// Thread: the server's core thread only; deliver() is called synchronously
// from dispatch().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/common/Path.h"
#include "cloud/server/Store.h"

namespace cloud {

class ListenIndex {
public:
    using Message = std::shared_ptr<const std::string>;
    using Deliver = std::function<void(std::uint64_t connection, const Message& message)>;

    struct Listen {
        std::uint64_t connection = 0;
        std::string queryKey;          // "" for a plain listen, the query's JSON otherwise
        std::optional<std::int64_t> tag;
        bool dead = false;             // removed during a dispatch, erased after it
    };

    // Told when a location gets its first listen and when it loses its last
    // (the store keeps what is listened to up to date).
    void setLocationHooks(std::function<void(const Path&)> first, std::function<void(const Path&)> last) {
        _first = std::move(first);
        _last = std::move(last);
    }

    void add(const Path& path, Listen listen);
    // Removes the listen of `connection` at `path` with `queryKey`; true when found.
    bool remove(const Path& path, std::uint64_t connection, const std::string& queryKey);
    std::size_t size() const { return _count; }
    // Adds the connections with a listen at or below `top` to `out`.
    void connectionsAtOrBelow(const Path& top, std::set<std::uint64_t>& out) const;

    void dispatch(const Change& change, const Deliver& deliver);

    // The push message for a listen at `path` (exposed for tests).
    struct Plan {
        bool merge = false;
        Path path;                      // where the push applies
        Node value;                     // overwrite value
        std::vector<std::pair<Path, const Node*>> entries;  // merge entries, relative to path
    };
    static std::optional<Plan> planPush(const Path& listenPath, const Change& change);
    static std::string buildMessage(const Plan& plan, const std::optional<std::int64_t>& tag);

    // The initial data push of a listen.
    static std::string dataMessage(const Path& path, const Node& value, const std::optional<std::int64_t>& tag);

private:
    void dispatchAt(const Path& path, const std::vector<Listen>& listens, const Change& change,
                    const Deliver& deliver) const;
    void applyDeferred();
    bool removeListen(const Path& path, std::uint64_t connection, const std::string& queryKey);

    std::map<Path, std::vector<Listen>> _listens;
    std::size_t _count = 0;
    int _dispatching = 0;                               // nesting depth of dispatch()
    bool _haveDead = false;                             // listens marked dead
    std::vector<std::pair<Path, Listen>> _deferredAdds;
    std::map<Path, std::size_t> _perLocation;           // listens by location, deferred ones included
    std::function<void(const Path&)> _first;
    std::function<void(const Path&)> _last;
};

}  // namespace cloud
