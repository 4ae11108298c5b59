// The handle of one value or child-added listener.
//
// Remove() detaches the listener: once it returns no further callback of
// this listener starts (one already running on the executor may finish).
// Removing twice, or after the client is gone, does nothing. The handle is
// copyable; dropping it does not remove the listener.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace cloud::client {

class SyncEngine;

class ListenerRegistration {
public:
    ListenerRegistration() = default;  // an empty handle; Remove() does nothing
    ListenerRegistration(std::weak_ptr<SyncEngine> engine, std::uint64_t id, std::shared_ptr<std::atomic<bool>> active);

    void Remove();
    // True until Remove() or until the listener was cancelled by the service.
    bool IsActive() const { return _active && _active->load(); }

private:
    std::weak_ptr<SyncEngine> _engine;
    std::uint64_t _id = 0;
    std::shared_ptr<std::atomic<bool>> _active;
};

}  // namespace cloud::client
