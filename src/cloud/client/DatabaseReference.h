// A location in the database and the operations on it.
//
// A reference is a small value (the client and a path); copy it freely and
// keep it as long as needed. Every operation is asynchronous: it returns at
// once and its completion runs later on the client's executor.
//   - A reference made from a malformed path is invalid: its operations
//     complete with "invalid_argument", and a listener on it gets that
//     error through its cancel callback (its registration is empty).
//   - Once the client is destroyed, operations complete at once, on the
//     calling thread, with "client_closed".
// Values are JSON: objects, numbers, booleans, strings; null or {} removes.
// ServerTimestamp() placed anywhere in a value is replaced by the service's
// clock when the value is stored (and shown locally as the client's
// estimate until then).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cloud/client/ListenerRegistration.h"
#include "cloud/client/SyncEngine.h"
#include "cloud/common/Path.h"

namespace cloud::client {

class DatabaseReference {
public:
    using CompletionCallback = SyncEngine::CompletionCallback;
    using GetCallback = SyncEngine::GetCallback;
    using TransactionFunction = SyncEngine::TransactionFunction;
    using TransactionCallback = SyncEngine::TransactionCallback;
    using ValueCallback = SyncTree::ValueCallback;
    using ChildCallback = SyncTree::ChildCallback;
    using CancelCallback = SyncTree::CancelCallback;

    DatabaseReference() = default;  // invalid, belongs to no client
    DatabaseReference(std::weak_ptr<SyncEngine> engine, std::optional<Path> path, std::string invalidReason = {});

    // The server-time placeholder {".sv": "timestamp"}.
    static nlohmann::json ServerTimestamp();

    bool IsValid() const { return _path.has_value(); }
    // The last key; "" for the root and for an invalid reference.
    std::string Key() const;
    // "/a/b" ("/" for the root); "" when invalid.
    std::string PathString() const { return _path ? _path->toString() : std::string(); }
    // The reference `relative` (slash-separated) below this one.
    DatabaseReference Child(std::string_view relative) const;
    DatabaseReference Parent() const;

    // Reads the value once: from the cache when a listener covers the
    // location and its data has arrived, otherwise from the service.
    void GetValue(GetCallback done) const;
    void SetValue(nlohmann::json value, CompletionCallback done = {}) const;
    // Parses `text` as JSON and sets it; malformed text completes with
    // "invalid_argument" and writes nothing.
    void SetRawJsonValue(std::string_view text, CompletionCallback done = {}) const;
    // Sets several locations at once: keys are relative paths ("a/b"); null
    // values remove. Overlapping paths are refused.
    void UpdateChildren(nlohmann::json children, CompletionCallback done = {}) const;
    void RemoveValue(CompletionCallback done = {}) const;
    // Runs `function` on the current value and stores what it returns
    // (nullopt aborts) if nobody changed the value meanwhile, else runs it
    // again on the newer value. `function` runs on the client's io thread,
    // maybe several times: it must only compute from its argument.
    // `done` gets (error, committed, snapshot): committed with the value
    // written; not committed and no error when aborted (snapshot = current
    // value); "maxretry", "disconnect" or the service's refusal otherwise.
    void RunTransaction(TransactionFunction function, TransactionCallback done) const;

    // The current value once it is known, then every change.
    ListenerRegistration AddValueListener(ValueCallback onValue, CancelCallback onCancel = {}) const;
    // Every existing child in key order, then each new child, each with the
    // key of the child before it (nullopt for the first).
    ListenerRegistration AddChildAddedListener(ChildCallback onChild, CancelCallback onCancel = {}) const;

    // Keeping a location synchronised without a listener needs a disk cache,
    // which this client does not have: the call does nothing.
    void KeepSynced(bool) const {}

private:
    // Runs `operation` with the engine, or completes with an error through
    // `fail` when the reference is invalid or the client is gone.
    template <typename Op, typename Fail>
    void WithEngine(Op&& operation, Fail&& fail) const;
    ListenerRegistration Listen(ValueCallback onValue, ChildCallback onChild, CancelCallback onCancel) const;

    std::weak_ptr<SyncEngine> _engine;
    std::optional<Path> _path;
    std::string _invalidReason;
};

}  // namespace cloud::client
