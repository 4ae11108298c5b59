// Listen registry and change fan-out (see ListenIndex.h).
#include "cloud/server/ListenIndex.h"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

namespace cloud {
namespace {

std::string pushEnvelope(const char* action, nlohmann::json body, const std::optional<std::int64_t>& tag) {
    if (tag) body["t"] = *tag;
    return nlohmann::json{{"t", "d"}, {"d", {{"a", action}, {"b", std::move(body)}}}}.dump();
}

}  // namespace

void ListenIndex::add(const Path& path, Listen listen) {
    ++_count;
    if (++_perLocation[path] == 1 && _first) _first(path);
    if (_dispatching > 0) {
        _deferredAdds.emplace_back(path, std::move(listen));
        return;
    }
    _listens[path].push_back(std::move(listen));
}

bool ListenIndex::remove(const Path& path, std::uint64_t connection, const std::string& queryKey) {
    const bool removed = removeListen(path, connection, queryKey);
    if (removed) {
        const auto it = _perLocation.find(path);
        if (it != _perLocation.end() && --it->second == 0) {
            _perLocation.erase(it);
            if (_last) _last(path);
        }
    }
    return removed;
}

bool ListenIndex::removeListen(const Path& path, std::uint64_t connection, const std::string& queryKey) {
    for (auto d = _deferredAdds.begin(); d != _deferredAdds.end(); ++d) {
        if (d->first == path && d->second.connection == connection && d->second.queryKey == queryKey) {
            _deferredAdds.erase(d);
            --_count;
            return true;
        }
    }
    auto it = _listens.find(path);
    if (it == _listens.end()) return false;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l) {
        if (!l->dead && l->connection == connection && l->queryKey == queryKey) {
            --_count;
            if (_dispatching > 0) {
                l->dead = true;  // skipped now, erased after the dispatch
                _haveDead = true;
                return true;
            }
            list.erase(l);
            if (list.empty()) _listens.erase(it);
            return true;
        }
    }
    return false;
}

void ListenIndex::connectionsAtOrBelow(const Path& top, std::set<std::uint64_t>& out) const {
    for (auto it = _listens.lower_bound(top); it != _listens.end() && top.contains(it->first); ++it) {
        for (const Listen& listen : it->second) {
            if (!listen.dead) out.insert(listen.connection);
        }
    }
    for (const auto& [path, listen] : _deferredAdds) {
        if (top.contains(path)) out.insert(listen.connection);
    }
}

void ListenIndex::applyDeferred() {
    if (_haveDead) {
        _haveDead = false;
        for (auto it = _listens.begin(); it != _listens.end();) {
            auto& list = it->second;
            std::erase_if(list, [](const Listen& l) { return l.dead; });
            it = list.empty() ? _listens.erase(it) : std::next(it);
        }
    }
    auto adds = std::move(_deferredAdds);
    _deferredAdds.clear();
    for (auto& [path, listen] : adds) _listens[path].push_back(std::move(listen));
}

std::optional<ListenIndex::Plan> ListenIndex::planPush(const Path& listenPath, const Change& change) {
    Plan plan;
    for (const auto& [path, value] : change.entries) {
        if (path.contains(listenPath)) {
            plan.merge = false;
            plan.path = listenPath;
            plan.value = value.at(path.relative(listenPath));
            plan.entries.clear();
            return plan;
        }
        if (listenPath.contains(path)) plan.entries.emplace_back(path, &value);
    }
    if (plan.entries.empty()) return std::nullopt;
    if (plan.entries.size() == 1) {
        plan.path = plan.entries.front().first;
        plan.value = *plan.entries.front().second;
        plan.entries.clear();
        return plan;
    }
    plan.merge = true;
    plan.path = listenPath;
    for (auto& entry : plan.entries) entry.first = listenPath.relative(entry.first);
    return plan;
}

std::string ListenIndex::buildMessage(const Plan& plan, const std::optional<std::int64_t>& tag) {
    if (!plan.merge) return pushEnvelope("d", {{"p", plan.path.wireString()}, {"d", plan.value.toJson()}}, tag);
    nlohmann::json data = nlohmann::json::object();
    for (const auto& [relative, value] : plan.entries) data[relative.wireString()] = value->toJson();
    return pushEnvelope("m", {{"p", plan.path.wireString()}, {"d", std::move(data)}}, tag);
}

std::string ListenIndex::dataMessage(const Path& path, const Node& value, const std::optional<std::int64_t>& tag) {
    return pushEnvelope("d", {{"p", path.wireString()}, {"d", value.toJson()}}, tag);
}

void ListenIndex::dispatchAt(const Path& path, const std::vector<Listen>& listens, const Change& change,
                             const Deliver& deliver) const {
    const auto plan = planPush(path, change);
    if (!plan) return;
    Message untagged;
    std::optional<std::string> wholeJson;
    // By index: the vector does not change during a dispatch (see the
    // header), but a listen may be marked dead by an earlier delivery.
    for (std::size_t i = 0; i < listens.size(); ++i) {
        const Listen& listen = listens[i];
        if (listen.dead) continue;
        if (!listen.tag) {
            if (!untagged) untagged = std::make_shared<const std::string>(buildMessage(*plan, std::nullopt));
            deliver(listen.connection, untagged);
            continue;
        }
        // A query is filtered by the client from the whole location: a child
        // that enters a limited window must arrive complete, not as a diff.
        // Its text is serialised once per location; only the tag differs.
        if (!wholeJson) {
            const Node whole = change.read ? change.read(path) : plan->value;
            wholeJson = whole.toJson().dump();
        }
        std::string text = R"({"t":"d","d":{"a":"d","b":{"p":)";
        text += nlohmann::json(path.wireString()).dump();
        text += R"(,"t":)";
        text += std::to_string(*listen.tag);
        text += R"(,"d":)";
        text += *wholeJson;
        text += "}}}";
        deliver(listen.connection, std::make_shared<const std::string>(std::move(text)));
    }
}

void ListenIndex::dispatch(const Change& change, const Deliver& deliver) {
    if (_listens.empty() || change.entries.empty()) return;
    ++_dispatching;
    struct Done {
        ListenIndex& index;
        ~Done() {
            if (--index._dispatching == 0) index.applyDeferred();
        }
    } done{*this};
    // The locations a change means something to are those above one of its
    // entries (looked up ancestor by ancestor) and those at or below one (a
    // contiguous range in path order each). Found per entry, not from the
    // write's base: a merge at the root with a few entries must not walk
    // every listen. Served in path order, so a location above another
    // comes first.
    using Entry = decltype(_listens)::const_iterator;
    std::vector<Entry> at;
    for (const auto& [path, value] : change.entries) {
        Path ancestor = path;
        while (!ancestor.isRoot()) {
            ancestor = ancestor.parent();
            if (const auto it = _listens.find(ancestor); it != _listens.end()) at.push_back(it);
        }
        for (auto it = _listens.lower_bound(path); it != _listens.end() && path.contains(it->first); ++it) {
            at.push_back(it);
        }
    }
    std::sort(at.begin(), at.end(), [](const Entry& a, const Entry& b) { return a->first < b->first; });
    at.erase(std::unique(at.begin(), at.end()), at.end());
    for (const auto& it : at) dispatchAt(it->first, it->second, change, deliver);
}

}  // namespace cloud
