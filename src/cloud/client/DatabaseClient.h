// The client of the realtime database service: one connection, a cache of
// the listened locations and the operations of DatabaseReference.
//
// Threads
//   - The network runs on an io thread owned by the client; the cache and
//     every request live there (SyncEngine).
//   - Every public function, here and on DatabaseReference and
//     ListenerRegistration, may be called from any thread. It hands the work
//     to the io thread and returns at once.
//   - Completions and listener events run on the executor chosen in
//     ClientOptions (for the game: its main-thread dispatcher), in the order
//     they happened, never while the client holds a lock; a callback may
//     call the client again.
//   - Transaction functions run on the io thread (see DatabaseReference).
//   - Destroy the client from a thread that is not its executor's when the
//     executor runs tasks inline on the io thread (it waits for that thread).
//
// Connection: Connect() starts it; on loss the client reconnects with a
// randomised, growing delay, signs in again with the token, sends its
// listens again with the hash of its cached data and re-sends every write
// the service has not acknowledged. Gets and transaction tries in flight at
// the loss fail with "disconnect" (transactions are not re-run by
// themselves: the caller decides).
//
// Not goals: this is not an offline database. There is no disk cache
// (SetPersistenceEnabled and KeepSynced exist and do nothing), writes made
// while offline are lost when the client is destroyed, there are no
// ordered or filtered queries (a listen covers a whole location), no
// priorities, no on-disconnect operations and no TLS (ws:// only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "cloud/client/ClientOptions.h"
#include "cloud/client/DatabaseReference.h"
#include "cloud/client/ServerTimeInfo.h"

namespace boost::asio {
class io_context;
}

namespace cloud::client {

class SerialExecutor;
class SyncEngine;

class DatabaseClient {
public:
    // A client for options.url, not yet connected; nullptr (with the reason
    // in *error) when the URL is not a ws:// address.
    static std::unique_ptr<DatabaseClient> Create(ClientOptions options, std::string* error = nullptr);
    ~DatabaseClient();
    DatabaseClient(const DatabaseClient&) = delete;
    DatabaseClient& operator=(const DatabaseClient&) = delete;

    // Connects (and keeps reconnecting) until GoOffline.
    void Connect();
    // Closes the connection and stops reconnecting; writes wait for Connect.
    void GoOffline();
    // The token sent after every hello ("auth"); an empty one signs out.
    // `answered` is told (through the executor) whether the service accepted
    // it, at its first answer (see SyncEngine::SetAuthToken).
    void SetAuthToken(std::string token, std::function<void(bool accepted)> answered = {});
    // There is no disk cache; the call only exists for callers that switch it off.
    void SetPersistenceEnabled(bool) {}

    DatabaseReference Root() const;
    // The reference at `path`; invalid (see DatabaseReference) when malformed.
    DatabaseReference Ref(std::string_view path) const;

    // Called with the connection state now and on every change (a session
    // with the service started or ended). Returns an id for removal.
    std::uint64_t AddConnectionListener(std::function<void(bool connected)> callback);
    void RemoveConnectionListener(std::uint64_t id);

    // The last hello's clock data, for the game's server-clock estimate.
    ServerTimeInfo ServerTime() const;
    // Frames sent and received so far (counts and pieces included).
    std::uint64_t FramesSent() const;
    std::uint64_t FramesReceived() const;

private:
    DatabaseClient() = default;

    std::shared_ptr<SerialExecutor> _defaultExecutor;  // when options named none
    std::shared_ptr<boost::asio::io_context> _io;
    std::shared_ptr<SyncEngine> _engine;
    std::thread _ioThread;
};

}  // namespace cloud::client
