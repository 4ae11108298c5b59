// The client cache and event generation (see SyncTree.h).
//
// [SECTION] registrations   [SECTION] listens   [SECTION] data
// [SECTION] pending writes  [SECTION] views     [SECTION] events
#include "cloud/client/SyncTree.h"

#include <algorithm>

namespace cloud::client {


// [SECTION] registrations

bool SyncTree::AddValueListener(RegistrationId id, const Path& path, ValueCallback onValue,
                                CancelCallback onCancel, Tasks& out) {
    return AddRegistration(id, Registration{Kind::Value, path, std::move(onValue), {}, std::move(onCancel), {}}, out);
}

bool SyncTree::AddChildAddedListener(RegistrationId id, const Path& path, ChildCallback onChild,
                                     CancelCallback onCancel, Tasks& out) {
    return AddRegistration(id, Registration{Kind::ChildAdded, path, {}, std::move(onChild), std::move(onCancel), {}},
                           out);
}

// Returns true only for the first registration at this exact path; a listener at a parent path
// does not count. If the path is already known, the first event is queued in `out` here.
bool SyncTree::AddRegistration(RegistrationId id, Registration registration, Tasks& out) {
    Listen& listen = _listens[registration.path];
    bool first = listen.registrations++ == 0;
    auto [it, inserted] = _registrations.emplace(id, std::move(registration));
    if (inserted) Evaluate(it->second, out);
    return first;
}

// Returns the path only when its last registration is gone. With two listeners there, the first
// removal takes the count from 2 to 1 and yields nullopt, as does an unknown id.
std::optional<Path> SyncTree::RemoveListener(RegistrationId id) {
    auto it = _registrations.find(id);
    if (it == _registrations.end()) return std::nullopt;
    Path path = it->second.path;
    _registrations.erase(it);
    auto listen = _listens.find(path);
    if (listen == _listens.end() || --listen->second.registrations > 0) return std::nullopt;
    _listens.erase(listen);
    // The listen must be erased first, because PruneUncovered keeps everything while a listen at
    // or above the path exists.
    PruneUncovered(path);
    return path;
}

// [SECTION] listens

void SyncTree::MarkListenSent(const Path& path, const std::string& hash) {
    auto it = _listens.find(path);
    if (it == _listens.end()) return;
    // Forget data from before this send, so that CompleteListen judges only what arrives after it.
    // `complete` is left alone, so a path that was known stays known while the listen is sent
    // again.
    it->second.dataSeen = false;
    it->second.sentHash = hash;
}

void SyncTree::CompleteListen(const Path& path, Tasks& out) {
    auto it = _listens.find(path);
    if (it == _listens.end()) return;
    Listen& listen = it->second;
    bool coveredElsewhere = false;
    for (const auto& [other, state] : _listens) {
        if (other != path && state.complete && other.contains(path)) coveredElsewhere = true;
    }
    // No data after a listen sent without a hash means the location is empty. With a hash, silence
    // means the cached data still holds, so it is kept; a complete listen above also vouches for
    // the cache.
    if (!listen.dataSeen && listen.sentHash.empty() && !coveredElsewhere) _server.set(path, Node());
    // Must be set before RaiseEvents, since Evaluate skips paths that are not known yet.
    listen.complete = true;
    RaiseEvents(path, out);
}

void SyncTree::CancelListen(const Path& path, const DatabaseError& error, Tasks& out) {
    for (auto it = _registrations.begin(); it != _registrations.end();) {
        if (it->second.path != path) {
            ++it;
            continue;
        }
        // The task holds its own copies of the callback and error, because the registration is
        // erased before the task runs.
        if (CancelCallback cancel = it->second.onCancel) out.push_back([cancel, error] { cancel(error); });
        it = _registrations.erase(it);
    }
    _listens.erase(path);
    PruneUncovered(path);
}

std::vector<Path> SyncTree::ListenPaths() const {
    std::vector<Path> paths;
    paths.reserve(_listens.size());
    for (const auto& entry : _listens) paths.push_back(entry.first);
    return paths;
}

bool SyncTree::IsServerComplete(const Path& path) const {
    return std::any_of(_listens.begin(), _listens.end(),
                       [&](const auto& entry) { return entry.second.complete && entry.first.contains(path); });
}

// A pending write at or above the path fixes its whole value even before the service has answered.
// A write at /a/b makes /a/b/c known, but not /a.
bool SyncTree::IsKnown(const Path& path) const {
    if (IsServerComplete(path)) return true;
    return std::any_of(_writes.begin(), _writes.end(), [&](const PendingWrite& write) {
        return std::any_of(write.changes.begin(), write.changes.end(),
                           [&](const Change& change) { return change.first.contains(path); });
    });
}

void SyncTree::PruneUncovered(const Path& path) {
    // Keep what other listens at, above or below `path` still need.
    if (IsServerComplete(path)) return;
    for (const auto& [other, state] : _listens) {
        if (other.contains(path)) return;
    }
    std::vector<Change> kept;
    // Save the parts that listens below still use before the subtree is cleared. Pruning /a with a
    // listen at /a/b drops /a/c and puts /a/b back.
    for (const auto& [other, state] : _listens) {
        if (path.contains(other)) kept.emplace_back(other, _server.at(other));
    }
    _server.set(path, Node());
    for (Change& change : kept) _server.set(change.first, std::move(change.second));
}

// [SECTION] data

void SyncTree::NoteData(const Path& changed) {
    for (auto& [path, listen] : _listens) {
        // Either direction counts: a change at /a/b is data for a listen at /a, and a change at /a
        // is data for one at /a/b.
        if (path.contains(changed) || changed.contains(path)) listen.dataSeen = true;
    }
}

bool SyncTree::ApplyServerOverwrite(const Path& path, const nlohmann::json& value, Tasks& out, std::string* error) {
    std::optional<Node> node = Node::fromJson(value, TreeLimits{}, path.depth(), error);
    if (!node) return false;
    _server.set(path, std::move(*node));
    NoteData(path);
    RaiseEvents(path, out);
    return true;
}

// Works in two passes: every key and value is parsed before the first is stored, so a bad entry
// leaves the cache and listeners untouched.
bool SyncTree::ApplyServerMerge(const Path& path, const nlohmann::json& changes, Tasks& out, std::string* error) {
    if (!changes.is_object()) {
        if (error) *error = "merge is not an object";
        return false;
    }
    const TreeLimits limits;
    std::vector<Change> parsed;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        std::string reason;
        std::optional<Path> relative = Path::parse(it.key(), limits, &reason);
        if (!relative || path.depth() + relative->depth() > limits.maxDepth) {
            if (error) *error = "merge key \"" + it.key() + "\": " + (reason.empty() ? "too deep" : reason);
            return false;
        }
        Path target = path.child(*relative);
        std::optional<Node> node = Node::fromJson(it.value(), limits, target.depth(), &reason);
        if (!node) {
            if (error) *error = "merge value at " + target.toString() + ": " + reason;
            return false;
        }
        parsed.emplace_back(std::move(target), std::move(*node));
    }
    for (Change& change : parsed) _server.set(change.first, std::move(change.second));
    NoteData(path);
    // Raised once after all changes are stored, so a listener never sees a half-applied merge.
    RaiseEvents(path, out);
    return true;
}

// [SECTION] pending writes

void SyncTree::AddPendingWrite(WriteId id, std::vector<Change> changes, Tasks& out) {
    // The paths are copied because `changes` is moved into the write before events are raised.
    std::vector<Path> touched;
    for (const Change& change : changes) touched.push_back(change.first);
    _writes.push_back(PendingWrite{id, std::move(changes)});
    for (const Path& path : touched) RaiseEvents(path, out);
}

void SyncTree::RemovePendingWrite(WriteId id, Tasks& out) {
    auto it = std::find_if(_writes.begin(), _writes.end(), [&](const PendingWrite& write) { return write.id == id; });
    if (it == _writes.end()) return;
    PendingWrite removed = std::move(*it);
    // Taken out before the events, so View shows the service's value plus the remaining writes. If
    // that equals what a listener last saw, it hears nothing.
    _writes.erase(it);
    for (const Change& change : removed.changes) RaiseEvents(change.first, out);
}

// [SECTION] views

void SyncTree::ApplyChange(Node& view, const Path& viewPath, const Change& change) {
    const Path& target = change.first;
    if (target.contains(viewPath)) {
        // The change covers the whole view: for a view at /a/b and a change at /a, take the
        // change's child b.
        view = change.second.at(target.relative(viewPath));
    } else if (viewPath.contains(target)) {
        view.set(viewPath.relative(target), change.second);
    }
}

Node SyncTree::View(const Path& path) const {
    Node view = ServerValue(path);
    // Writes are layered in the order they were added, so a later one wins where they overlap.
    for (const PendingWrite& write : _writes) {
        for (const Change& change : write.changes) ApplyChange(view, path, change);
    }
    return view;
}

// [SECTION] events

void SyncTree::RaiseEvents(const Path& changed, Tasks& out) {
    for (auto& [id, registration] : _registrations) {
        if (registration.path.contains(changed) || changed.contains(registration.path)) Evaluate(registration, out);
    }
}

void SyncTree::Evaluate(Registration& registration, Tasks& out) {
    if (!IsKnown(registration.path)) return;
    Node view = View(registration.path);
    // Compared with the last view delivered, so overlapping changes or a confirmed write do not
    // repeat an event.
    if (registration.last && *registration.last == view) return;
    if (registration.kind == Kind::Value) {
        DataSnapshot snapshot(registration.path.isRoot() ? std::string() : registration.path.back(), view);
        ValueCallback callback = registration.onValue;
        out.push_back([callback, snapshot] { callback(snapshot); });
    } else {
        const Node::Children& before = registration.last ? registration.last->children() : Node().children();
        std::optional<std::string> previous;
        for (const auto& [key, child] : view.children()) {
            if (!before.count(key)) {
                DataSnapshot snapshot(key, child);
                ChildCallback callback = registration.onChild;
                out.push_back([callback, snapshot, previous] { callback(snapshot, previous); });
            }
            // Advances over known children too: going from {a, c} to {a, b, c} reports b with
            // previous "a".
            previous = key;
        }
    }
    // Stored even when no child was added, so a child that is removed and later returns is
    // reported again.
    registration.last = std::move(view);
}

}  // namespace cloud::client
