// Socket admission and eviction (see ConnectionLimits.h).
#include "cloud/server/ConnectionLimits.h"

#include <utility>

#include "cloud/server/ServerSettings.h"

namespace cloud {

// Counts open sockets in total, per address and by sign-in state, in tables that share one mutex.
// admit() either refuses a socket or enters it in the tables and returns a ConnectionSlot, whose
// calls come back here by id until its destructor releases the entry. An eviction removes the
// entry while its slot still exists, so the calls by id accept an id that is no longer there. A
// slot holds a plain pointer to the limits, which must therefore outlive it.
ConnectionSlot::ConnectionSlot(ConnectionSlot&& other) noexcept
    : _limits(std::exchange(other._limits, nullptr)), _id(std::exchange(other._id, 0)) {}

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
        // The slot held so far is given back first; overwriting its id would leave that entry
        // counted for good.
        release();
        _limits = std::exchange(other._limits, nullptr);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

ConnectionSlot::~ConnectionSlot() { release(); }

void ConnectionSlot::release() {
    if (_limits) _limits->release(_id);
    // Makes a second release, such as the destructor's, do nothing.
    _limits = nullptr;
}

void ConnectionSlot::setCloser(std::function<void()> closer) {
    if (_limits) _limits->setCloser(_id, std::move(closer));
}

void ConnectionSlot::setAuthenticated(bool authenticated) {
    if (_limits) _limits->setAuthenticated(_id, authenticated);
}

std::size_t ConnectionLimits::open() const {
    std::lock_guard lock(_mutex);
    return _slots.size();
}

std::size_t ConnectionLimits::unauthenticated() const {
    std::lock_guard lock(_mutex);
    return _unauthenticated.size();
}

std::uint64_t ConnectionLimits::evicted() const {
    std::lock_guard lock(_mutex);
    return _evicted;
}

std::optional<ConnectionSlot> ConnectionLimits::admit(const std::string& address, std::string& refusal) {
    std::function<void()> closer;
    std::unique_lock lock(_mutex);
    if (_slots.size() >= _settings.maxConnections) {
        refusal = "connection limit";
        return std::nullopt;
    }
    if (_perAddress[address] >= _settings.maxConnectionsPerAddress) {
        refusal = "per-address limit";
        return std::nullopt;
    }
    // Integer division, with a floor of one: 1000 connections at 30 percent give 300, while 2 at
    // 30 give 0, raised to 1 so that a newcomer can still get in.
    const std::size_t share = std::max<std::size_t>(1, _settings.maxConnections * _settings.maxUnauthenticatedShare / 100);
    if (_unauthenticated.size() >= share) {
        // Evict the oldest socket that has not signed in.
        const std::uint64_t oldest = *_unauthenticated.begin();
        // Taken out before the entry is erased, and called only after the unlock: a closer can
        // drop the last owner of a slot, whose release() locks this same mutex.
        closer = std::move(_slots[oldest].closer);
        releaseLocked(oldest);
        ++_evicted;
    }
    const std::uint64_t id = _nextId++;
    _slots.emplace(id, Entry{address, false, nullptr});
    _unauthenticated.insert(id);
    ++_perAddress[address];
    lock.unlock();
    if (closer) closer();
    return ConnectionSlot(*this, id);
}

void ConnectionLimits::release(std::uint64_t id) {
    std::lock_guard lock(_mutex);
    releaseLocked(id);
}

void ConnectionLimits::releaseLocked(std::uint64_t id) {
    const auto it = _slots.find(id);
    // Ids come from a counter and are not reused, so a late release cannot hit another socket's
    // entry.
    if (it == _slots.end()) return;  // evicted earlier
    const auto count = _perAddress.find(it->second.address);
    // An address leaves the map with its last socket: 2 goes to 1, then the entry is erased.
    if (count != _perAddress.end() && --count->second == 0) _perAddress.erase(count);
    _unauthenticated.erase(id);
    _slots.erase(it);
}

void ConnectionLimits::setAuthenticated(std::uint64_t id, bool authenticated) {
    std::lock_guard lock(_mutex);
    const auto it = _slots.find(id);
    // Stopping on an unknown id keeps evicted sockets out of _unauthenticated, whose ids must all
    // exist in _slots.
    if (it == _slots.end() || it->second.authenticated == authenticated) return;
    it->second.authenticated = authenticated;
    if (authenticated) {
        _unauthenticated.erase(id);
    } else {
        // The id keeps its admission rank, so a long-open socket that signs out is among the first
        // to be evicted.
        _unauthenticated.insert(id);
    }
}

void ConnectionLimits::setCloser(std::uint64_t id, std::function<void()> closer) {
    std::lock_guard lock(_mutex);
    const auto it = _slots.find(id);
    if (it != _slots.end()) it->second.closer = std::move(closer);
}

}  // namespace cloud
