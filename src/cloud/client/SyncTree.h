// The client cache of listened locations and the events it raises.
//
// Three layers make the view a listener sees:
//   - the server cache: the data the service pushed for the listened paths
//     ("d" overwrites and "m" merges), kept while some listen covers it;
//   - pending writes: the client's own sets, updates and transaction values
//     that the service has not acknowledged yet, applied on top in the order
//     they were made (so a listener sees its own write at once);
//   - registrations: value and child-added listeners, each with the view it
//     last reported.
// A location is known once a listen at or above it has completed (the
// service answered "ok" after pushing the data) or a pending write covers it
// entirely. After every change the registrations whose path overlaps the
// changed path compare their view with the last one reported:
//   - value listeners get the new view when it differs (the first view as
//     soon as the location is known);
//   - child-added listeners get every child that was not there before, in
//     key order, with the key of the child before it in the new view (the
//     existing children first, the same way).
// An acknowledged write whose data the service already pushed changes
// nothing, so a writer sees no flicker; a rejected one is taken out, which
// reverts the view.
//
// Events are returned as tasks (closures) in the order they must run; the
// caller runs them outside its own state, on the executor it chose. Every
// method must be called on one thread (the client's io thread). It does no
// I/O and knows nothing about requests, hashes or connections (SyncEngine).
// Not an offline database: nothing is written to disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/client/DataSnapshot.h"
#include "cloud/client/DatabaseError.h"
#include "cloud/common/Node.h"
#include "cloud/common/Path.h"

namespace cloud::client {

class SyncTree {
public:
    using Task = std::function<void()>;
    using Tasks = std::vector<Task>;
    using ValueCallback = std::function<void(const DataSnapshot&)>;
    // The child and the key of the child before it (nullopt for the first).
    using ChildCallback = std::function<void(const DataSnapshot&, const std::optional<std::string>&)>;
    using CancelCallback = std::function<void(const DatabaseError&)>;
    using RegistrationId = std::uint64_t;
    using WriteId = std::uint64_t;

    // One path and the value to put there (null removes).
    using Change = std::pair<Path, Node>;

    // Registers a listener; true when it is the first one at `path` (the
    // caller then sends a listen). Raises the first events at once when the
    // location is already known.
    bool AddValueListener(RegistrationId id, const Path& path, ValueCallback onValue, CancelCallback onCancel,
                          Tasks& out);
    bool AddChildAddedListener(RegistrationId id, const Path& path, ChildCallback onChild,
                               CancelCallback onCancel, Tasks& out);
    // Removes a listener; returns its path when it was the last one there
    // (the caller then sends an unlisten). Unknown ids return nullopt. Cached
    // data no other listen covers is dropped.
    std::optional<Path> RemoveListener(RegistrationId id);

    // A listen was (re)sent with this hash; data pushes are watched from now on.
    void MarkListenSent(const Path& path, const std::string& hash);
    // The service answered "ok" to the listen at `path`: the location is
    // known. If no data arrived and the hash sent was empty, the location is
    // empty.
    void CompleteListen(const Path& path, Tasks& out);
    // The listen at `path` was refused or revoked: its listeners get the
    // error through their cancel callbacks and are removed.
    void CancelListen(const Path& path, const DatabaseError& error, Tasks& out);

    // Data from the service, as it came on the wire. A value that is not a
    // valid tree is refused whole (false, the cache unchanged, the reason in
    // *error); a merge applies all its changes or none.
    bool ApplyServerOverwrite(const Path& path, const nlohmann::json& value, Tasks& out,
                              std::string* error = nullptr);
    // `changes` maps relative paths ("a/b") to values.
    bool ApplyServerMerge(const Path& path, const nlohmann::json& changes, Tasks& out, std::string* error = nullptr);

    // The client's own writes, in the stored form with placeholders resolved.
    void AddPendingWrite(WriteId id, std::vector<Change> changes, Tasks& out);
    // The write was acknowledged or refused: it no longer shadows the cache.
    void RemovePendingWrite(WriteId id, Tasks& out);

    // Listen paths currently registered, for re-sending after a reconnect.
    std::vector<Path> ListenPaths() const;
    bool HasListen(const Path& path) const { return _listens.count(path) > 0; }
    bool HasRegistration(RegistrationId id) const { return _registrations.count(id) > 0; }
    // True when a completed listen covers `path` (the service's data is here).
    bool IsServerComplete(const Path& path) const;
    // True when the view at `path` is known (see the header comment).
    bool IsKnown(const Path& path) const;
    // The service's data at `path` as cached.
    Node ServerValue(const Path& path) const { return _server.at(path); }
    // The cached data with the pending writes on top.
    Node View(const Path& path) const;

private:
    enum class Kind { Value, ChildAdded };
    struct Registration {
        Kind kind;
        Path path;
        ValueCallback onValue;
        ChildCallback onChild;
        CancelCallback onCancel;
        std::optional<Node> last;  // the view last reported
    };
    struct Listen {
        int registrations = 0;
        bool complete = false;
        bool dataSeen = false;
        std::string sentHash;
    };
    struct PendingWrite {
        WriteId id;
        std::vector<Change> changes;
    };

    bool AddRegistration(RegistrationId id, Registration registration, Tasks& out);
    void RaiseEvents(const Path& changed, Tasks& out);
    void Evaluate(Registration& registration, Tasks& out);
    void NoteData(const Path& changed);
    void PruneUncovered(const Path& path);
    static void ApplyChange(Node& view, const Path& viewPath, const Change& change);

    Node _server;
    std::map<Path, Listen> _listens;
    std::map<RegistrationId, Registration> _registrations;
    std::vector<PendingWrite> _writes;
};

}  // namespace cloud::client
