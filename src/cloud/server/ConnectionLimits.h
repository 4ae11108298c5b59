// Admission of sockets: every accepted socket holds a ConnectionSlot from
// accept to close, whether it ever finishes the WebSocket upgrade or not, so
// max-connections counts what really uses a file descriptor.
//
// A socket is refused when max-connections sockets are open or its address
// already has max-connections-per-address. Sockets that have not signed in
// (still in the HTTP request, or upgraded and not yet authenticated) may use
// only max-unauthenticated-share percent of the slots: the rest is kept for
// authenticated connections. When that share is full, a new socket evicts
// the oldest unauthenticated one (its closer is called), so a crowd of
// silent sockets cannot lock new clients out.
//
// Owned by ServerContext; used by CloudServer's accept loop, HttpSession and
// ClientSession. Thread: any; one mutex guards the table (a slot is released
// wherever its connection ends, on whichever io thread). A closer is called
// outside the lock, on the thread of admit() (the accept loop's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace cloud {

struct ServerSettings;
class ConnectionLimits;

// One open socket's place in the limits; released by its destructor.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    ConnectionSlot(ConnectionLimits& limits, std::uint64_t id) : _limits(&limits), _id(id) {}
    ConnectionSlot(ConnectionSlot&& other) noexcept;
    ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
    ~ConnectionSlot();

    // How to close this socket when it is evicted while unauthenticated.
    void setCloser(std::function<void()> closer);
    void setAuthenticated(bool authenticated);

private:
    void release();
    ConnectionLimits* _limits = nullptr;
    std::uint64_t _id = 0;
};

class ConnectionLimits {
public:
    explicit ConnectionLimits(const ServerSettings& settings) : _settings(settings) {}

    // A slot for a new socket from `address`, or nothing with `refusal` set.
    std::optional<ConnectionSlot> admit(const std::string& address, std::string& refusal);

    std::size_t open() const;
    std::size_t unauthenticated() const;
    std::uint64_t evicted() const;

private:
    friend class ConnectionSlot;
    struct Entry {
        std::string address;
        bool authenticated = false;
        std::function<void()> closer;
    };
    void release(std::uint64_t id);
    void releaseLocked(std::uint64_t id);
    void setAuthenticated(std::uint64_t id, bool authenticated);
    void setCloser(std::uint64_t id, std::function<void()> closer);

    const ServerSettings& _settings;
    mutable std::mutex _mutex;
    std::map<std::uint64_t, Entry> _slots;
    std::set<std::uint64_t> _unauthenticated;  // ids in admission order: oldest first
    std::map<std::string, std::size_t> _perAddress;
    std::uint64_t _nextId = 1;
    std::uint64_t _evicted = 0;
};

}  // namespace cloud
