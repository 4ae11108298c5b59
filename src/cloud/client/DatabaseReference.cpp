// References and their operations (see DatabaseReference.h).
#include "cloud/client/DatabaseReference.h"

namespace cloud::client {

using nlohmann::json;

// Turns calls on a location into engine requests. A reference holds the engine weakly, so it does
// not keep a closed client's engine alive, and it carries either a path or the reason why it has
// none. Navigation returns new references and lets an invalid one pass through unchanged. The
// operations go through WithEngine, which settles the closed and invalid cases in one place;
// Listen makes the same checks itself because it must return a registration.
DatabaseReference::DatabaseReference(std::weak_ptr<SyncEngine> engine, std::optional<Path> path,
                                     std::string invalidReason)
    : _engine(std::move(engine)), _path(std::move(path)), _invalidReason(std::move(invalidReason)) {}

// The list holds one pair with a string first, so nlohmann builds the object {".sv": "timestamp"},
// not an array.
json DatabaseReference::ServerTimestamp() { return {{".sv", "timestamp"}}; }

std::string DatabaseReference::Key() const { return _path && !_path->isRoot() ? _path->back() : std::string(); }

DatabaseReference DatabaseReference::Child(std::string_view relative) const {
    if (!_path) return *this;
    std::string error;
    std::optional<Path> below = Path::parse(relative, TreeLimits{}, &error);
    // Path::parse only sees the relative part, so the sum is checked here: 3 keys below a location
    // of depth 4 count as 7.
    if (below && _path->depth() + below->depth() > TreeLimits{}.maxDepth) {
        below.reset();
        error = "path deeper than " + std::to_string(TreeLimits{}.maxDepth) + " keys";
    }
    if (!below) return DatabaseReference(_engine, std::nullopt, "bad path \"" + std::string(relative) + "\": " + error);
    return DatabaseReference(_engine, _path->child(*below));
}

DatabaseReference DatabaseReference::Parent() const {
    if (!_path) return *this;
    return DatabaseReference(_engine, _path->parent());
}

// Runs one of the two callables, once. On success the operation runs before this returns, with the
// locked engine kept alive, so it may capture by reference and dereference _path. A failure for an
// invalid path is posted and runs later, so `fail` is copied and must capture by value. With the
// client gone there is nothing to post to, and `fail` runs at once on the caller's thread.
template <typename Op, typename Fail>
void DatabaseReference::WithEngine(Op&& operation, Fail&& fail) const {
    std::shared_ptr<SyncEngine> engine = _engine.lock();
    if (!engine) return fail(DatabaseError("client_closed", "the database client is closed"));
    if (!_path) {
        DatabaseError invalid("invalid_argument", _invalidReason.empty() ? "invalid reference" : _invalidReason);
        return engine->Post([fail, invalid] { fail(invalid); });
    }
    operation(*engine);
}

void DatabaseReference::GetValue(GetCallback done) const {
    // `done` is copied, not moved, because the failure lambda needs it as well.
    WithEngine([&](SyncEngine& engine) { engine.Get(*_path, done); },
               [done](const DatabaseError& error) {
                   if (done) done(error, DataSnapshot());
               });
}

void DatabaseReference::SetValue(json value, CompletionCallback done) const {
    WithEngine([&](SyncEngine& engine) { engine.Set(*_path, std::move(value), done); },
               [done](const DatabaseError& error) {
                   if (done) done(error);
               });
}

void DatabaseReference::SetRawJsonValue(std::string_view text, CompletionCallback done) const {
    // With exceptions switched off, bad text comes back as a discarded value instead of a throw.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        WithEngine(
            [&](SyncEngine& engine) {
                // Built inside the operation because _path is only known to be set there; an
                // invalid reference reports its own reason instead of the bad text.
                DatabaseError invalid("invalid_argument", "set at " + _path->toString() + ": text is not valid JSON");
                engine.Post([done, invalid] {
                    if (done) done(invalid);
                });
            },
            [done](const DatabaseError& error) {
                if (done) done(error);
            });
        return;
    }
    SetValue(std::move(value), std::move(done));
}

void DatabaseReference::UpdateChildren(json children, CompletionCallback done) const {
    WithEngine([&](SyncEngine& engine) { engine.Update(*_path, std::move(children), done); },
               [done](const DatabaseError& error) {
                   if (done) done(error);
               });
}

// A default json is null, which stands for no data, so removing is a set to null.
void DatabaseReference::RemoveValue(CompletionCallback done) const { SetValue(json(), std::move(done)); }

void DatabaseReference::RunTransaction(TransactionFunction function, TransactionCallback done) const {
    WithEngine([&](SyncEngine& engine) { engine.RunTransaction(*_path, std::move(function), done); },
               [done](const DatabaseError& error) {
                   if (done) done(error, false, DataSnapshot());
               });
}

ListenerRegistration DatabaseReference::Listen(ValueCallback onValue, ChildCallback onChild,
                                               CancelCallback onCancel) const {
    std::shared_ptr<SyncEngine> engine = _engine.lock();
    // A closed client yields an empty registration and no callback, unlike the operations above,
    // which report "client_closed".
    if (!engine) return {};
    if (!_path) {
        DatabaseError invalid("invalid_argument", _invalidReason.empty() ? "invalid reference" : _invalidReason);
        if (onCancel) engine->Post([onCancel, invalid] { onCancel(invalid); });
        return {};
    }
    // The engine and the registration share this one flag, so a change made through either is seen
    // by both; it is atomic because they may be used from different threads.
    auto active = std::make_shared<std::atomic<bool>>(true);
    const auto id = engine->AddListener(*_path, std::move(onValue), std::move(onChild), std::move(onCancel), active);
    return ListenerRegistration(engine, id, active);
}

ListenerRegistration DatabaseReference::AddValueListener(ValueCallback onValue, CancelCallback onCancel) const {
    // An empty callback becomes one that does nothing, so a value listener still reaches the
    // engine with a callable onValue; child listeners pass an empty one.
    if (!onValue) onValue = [](const DataSnapshot&) {};
    return Listen(std::move(onValue), {}, std::move(onCancel));
}

ListenerRegistration DatabaseReference::AddChildAddedListener(ChildCallback onChild, CancelCallback onCancel) const {
    return Listen({}, std::move(onChild), std::move(onCancel));
}

}  // namespace cloud::client
