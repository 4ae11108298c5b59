// Listen registry and change fan-out (see ListenIndex.h).
#include "cloud/server/ListenIndex.h"

#include <nlohmann/json.hpp>

namespace cloud {
namespace {

std::string pushEnvelope(const char* action, nlohmann::json body, const std::optional<std::int64_t>& tag) {
    if (tag) body["t"] = *tag;
    return nlohmann::json{{"t", "d"}, {"d", {{"a", action}, {"b", std::move(body)}}}}.dump();
}

}  // namespace

void ListenIndex::add(const Path& path, Listen listen) {
    _listens[path].push_back(std::move(listen));
    ++_count;
}

bool ListenIndex::remove(const Path& path, std::uint64_t connection, const std::string& queryKey) {
    auto it = _listens.find(path);
    if (it == _listens.end()) return false;
    auto& list = it->second;
    for (auto l = list.begin(); l != list.end(); ++l) {
        if (l->connection == connection && l->queryKey == queryKey) {
            list.erase(l);
            --_count;
            if (list.empty()) _listens.erase(it);
            return true;
        }
    }
    return false;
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
    std::optional<Node> whole;
    for (const auto& listen : listens) {
        if (!listen.tag) {
            if (!untagged) untagged = std::make_shared<const std::string>(buildMessage(*plan, std::nullopt));
            deliver(listen.connection, untagged);
            continue;
        }
        // A query is filtered by the client from the whole location: a child
        // that enters a limited window must arrive complete, not as a diff.
        if (!whole) whole = change.read ? change.read(path) : plan->value;
        deliver(listen.connection, std::make_shared<const std::string>(dataMessage(path, *whole, listen.tag)));
    }
}

void ListenIndex::dispatch(const Change& change, const Deliver& deliver) const {
    if (_listens.empty() || change.entries.empty()) return;
    // Listens above the write's location.
    Path ancestor = change.base;
    std::vector<Path> above;
    while (!ancestor.isRoot()) {
        ancestor = ancestor.parent();
        above.push_back(ancestor);
    }
    for (auto a = above.rbegin(); a != above.rend(); ++a) {
        if (const auto it = _listens.find(*a); it != _listens.end()) dispatchAt(it->first, it->second, change, deliver);
    }
    // Listens at or below it: a contiguous range in path order.
    for (auto it = _listens.lower_bound(change.base); it != _listens.end() && change.base.contains(it->first); ++it) {
        dispatchAt(it->first, it->second, change, deliver);
    }
}

}  // namespace cloud
