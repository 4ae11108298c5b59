// The client facade: io thread, executor and engine (see DatabaseClient.h).
#include "cloud/client/DatabaseClient.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "cloud/client/SerialExecutor.h"
#include "cloud/client/SyncEngine.h"

namespace cloud::client {

// Builds the client, takes it down in a fixed order and passes the other calls on to the
// SyncEngine. Create parses the URL before it starts anything, so a bad one leaves no thread
// behind; it then settles the executor, moves the options into the engine and starts the io thread
// last. Root ties its references to the engine, not to the client object, and Ref goes through
// Root().Child, so both follow the same path checks.
std::unique_ptr<DatabaseClient> DatabaseClient::Create(ClientOptions options, std::string* error) {
    std::optional<ServerUrl> url = ServerUrl::Parse(options.url, error);
    if (!url) return nullptr;
    std::unique_ptr<DatabaseClient> client(new DatabaseClient());
    if (!options.executor) {
        // Shared with the engine's hook: a reference that outlives the client
        // may still post a "client_closed" result while the engine winds down.
        client->_defaultExecutor = std::make_shared<SerialExecutor>();
        options.executor = [executor = client->_defaultExecutor](std::function<void()> task) {
            executor->Post(std::move(task));
        };
    }
    client->_io = std::make_shared<boost::asio::io_context>(1);
    client->_engine = std::make_shared<SyncEngine>(client->_io, std::move(options), std::move(*url));
    // The thread holds its own reference to the io_context, so the context outlives even a
    // detached thread; the work guard keeps run() from returning while nothing is queued.
    client->_ioThread = std::thread([io = client->_io] {
        auto work = boost::asio::make_work_guard(*io);
        io->run();
    });
    return client;
}

DatabaseClient::~DatabaseClient() {
    _io->stop();
    // The destructor can run on the io thread itself, for example inside a callback executed
    // inline there. A thread cannot join itself, so it is detached instead.
    if (_ioThread.get_id() == std::this_thread::get_id()) {
        _ioThread.detach();
    } else {
        // Once joined, no io handler is running any more when Shutdown is called below.
        _ioThread.join();
    }
    _engine->Shutdown();
    _engine.reset();
    _defaultExecutor.reset();  // the last owner runs what is already posted, then stops it
}

void DatabaseClient::Connect() { _engine->GoOnline(); }
void DatabaseClient::GoOffline() { _engine->GoOffline(); }
void DatabaseClient::SetAuthToken(std::string token, std::function<void(bool accepted)> answered) {
    _engine->SetAuthToken(std::move(token), std::move(answered));
}

DatabaseReference DatabaseClient::Root() const { return DatabaseReference(_engine, Path()); }

DatabaseReference DatabaseClient::Ref(std::string_view path) const { return Root().Child(path); }

std::uint64_t DatabaseClient::AddConnectionListener(std::function<void(bool connected)> callback) {
    return _engine->AddConnectionListener(std::move(callback));
}

void DatabaseClient::RemoveConnectionListener(std::uint64_t id) { _engine->RemoveConnectionListener(id); }

ServerTimeInfo DatabaseClient::ServerTime() const { return _engine->ServerTime(); }
std::uint64_t DatabaseClient::FramesSent() const { return _engine->FramesSent(); }
std::uint64_t DatabaseClient::FramesReceived() const { return _engine->FramesReceived(); }

}  // namespace cloud::client
