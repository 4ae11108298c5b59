// Listener handles (see ListenerRegistration.h).
#include "cloud/client/ListenerRegistration.h"

#include "cloud/client/SyncEngine.h"

namespace cloud::client {

// The engine's callback wrappers and the handle's copies share the active flag.
ListenerRegistration::ListenerRegistration(std::weak_ptr<SyncEngine> engine, std::uint64_t id,
                                           std::shared_ptr<std::atomic<bool>> active)
    : _engine(std::move(engine)), _id(id), _active(std::move(active)) {}

void ListenerRegistration::Remove() {
    if (!_active) return;
    // The flag is cleared before the engine hears of it, so events already queued are silenced
    // too.
    _active->store(false);
    if (auto engine = _engine.lock()) engine->RemoveListener(_id);
    _engine.reset();
}

}  // namespace cloud::client
