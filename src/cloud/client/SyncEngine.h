// The protocol engine of the client: one connection to the service, the
// requests on it, the cache and the transactions.
//
// Index: [SECTION] public entry points (any thread)  [SECTION] connection
// [SECTION] messages  [SECTION] listens  [SECTION] writes  [SECTION] gets
// [SECTION] transactions  [SECTION] delivery
//
// Threads. All state lives on the io thread that runs the io_context; the
// public entry points only post work there and return. Callbacks are handed
// to the executor in the order the events happen, after the io thread has
// finished with its state, so a callback may call back into the client.
// Handlers queued on the io_context hold weak references only.
//
// Connection. Connect -> hello ("ts", "s") -> auth (when a token is set) ->
// every listen (with the hash of the cached data) -> every unacknowledged
// write in order -> waiting gets -> transactions. The service processes
// requests in order, so nothing waits for a reply. When the connection ends
// the engine reconnects after Backoff's delay while online: listens and
// writes are sent again; gets and transaction tries that were in flight fail
// with "disconnect" (a failed transaction is not run again by itself).
// A refused auth closes the connection and reconnects, with a long delay
// after several refusals. A reset ("r") reconnects to the configured
// address (the host it names is not adopted); a shutdown ("s") stops
// reconnecting until GoOnline.
//
// Transactions take a temporary listen on their path, wait for the data,
// run the caller's function on the current view and put the result with the
// hash of that view; "datastale" (the service's data changed) runs it again
// at once on the newer data, up to transactionMaxTries times. Transactions
// on overlapping paths run one after another in the order they were started.
//
// Not an offline database: nothing is kept on disk, and a write made while
// offline lives only until the client is destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "cloud/client/Backoff.h"
#include "cloud/client/ClientOptions.h"
#include "cloud/client/DataSnapshot.h"
#include "cloud/client/DatabaseError.h"
#include "cloud/client/ServerTimeInfo.h"
#include "cloud/client/ServerUrl.h"
#include "cloud/client/SyncTree.h"
#include "cloud/client/WireMessage.h"
#include "cloud/common/FrameAssembler.h"
#include "cloud/common/Path.h"

namespace cloud::client {

class WebSocketConnection;

class SyncEngine : public std::enable_shared_from_this<SyncEngine> {
public:
    using CompletionCallback = std::function<void(const DatabaseError&)>;
    using GetCallback = std::function<void(const DatabaseError&, const DataSnapshot&)>;
    // The new value, or nullopt to abort. Runs on the io thread, possibly
    // several times; it must only compute.
    using TransactionFunction = std::function<std::optional<nlohmann::json>(const nlohmann::json& current)>;
    using TransactionCallback = std::function<void(const DatabaseError&, bool committed, const DataSnapshot&)>;
    using ConnectionCallback = std::function<void(bool connected)>;
    using RegistrationId = SyncTree::RegistrationId;

    // `executor` must be set; `url` must have parsed.
    SyncEngine(std::shared_ptr<boost::asio::io_context> io, ClientOptions options, ServerUrl url);
    ~SyncEngine();

    // [SECTION] public entry points (any thread)
    void GoOnline();
    void GoOffline();
    // Ends everything for good: closes the connection, cancels timers and
    // drops every callback without calling it.
    // Precondition: the io_context is no longer running (the owner stopped
    // and joined its thread).
    void Shutdown();
    // The token sent with "auth"/"gauth" after every hello; empty signs out.
    // `answered` (optional, delivered like every callback) is told once
    // whether the service accepted this token, at its first answer; it is
    // dropped when another token replaces this one first. Setting the same
    // token again sends it again on an open connection.
    void SetAuthToken(std::string token, std::function<void(bool accepted)> answered = {});

    void Set(Path path, nlohmann::json value, CompletionCallback done);
    // `children` maps relative paths to values (a multi-path update).
    void Update(Path path, nlohmann::json children, CompletionCallback done);
    void Get(Path path, GetCallback done);
    void RunTransaction(Path path, TransactionFunction function, TransactionCallback done);

    // A value listener when onValue is set, else a child-added listener.
    // The id is valid at once; `active` is cleared by the caller on removal
    // so that events already posted are not delivered.
    RegistrationId AddListener(Path path, SyncTree::ValueCallback onValue, SyncTree::ChildCallback onChild,
                               SyncTree::CancelCallback onCancel, std::shared_ptr<std::atomic<bool>> active);
    void RemoveListener(RegistrationId id);

    std::uint64_t AddConnectionListener(ConnectionCallback callback);
    void RemoveConnectionListener(std::uint64_t id);

    // Hands a task to the executor (any thread); for results that need no
    // io-thread state, such as a refused argument.
    void Post(std::function<void()> task) const { _options.executor(std::move(task)); }

    ServerTimeInfo ServerTime() const;
    // Frames sent and received on all connections so far.
    std::uint64_t FramesSent() const { return _framesSent.load(); }
    std::uint64_t FramesReceived() const { return _framesReceived.load(); }

private:
    struct Inflight {
        std::function<void(const WireMessage::Response&)> onResponse;
        std::function<void()> onDisconnect;  // may be empty
    };
    struct Write {
        SyncTree::WriteId id;
        std::string action;  // "p" or "m"
        nlohmann::json body;
        CompletionCallback done;
    };
    struct PendingGet {
        Path path;
        GetCallback done;
        bool sent = false;
    };
    struct Transaction {
        std::uint64_t id;
        Path path;
        TransactionFunction function;
        TransactionCallback done;
        RegistrationId listener;
        int tries = 0;
        bool sent = false;
        SyncTree::WriteId writeId = 0;
    };
    enum class State { Offline, Connecting, Connected };

    template <typename F> void PostToIo(F&& work);

    // [SECTION] connection
    void Connect();
    void ScheduleReconnect();
    void OnOpen();
    void OnFrame(std::string frame);
    void OnClosed(const std::string& reason);
    void EndConnection(const std::string& reason);
    void OnConnectTimeout();
    void SendMessage(const std::string& message);
    void ArmKeepalive();
    void NotifyConnection(bool connected);

    // [SECTION] messages
    void OnMessage(const std::string& text);
    void OnControl(const WireMessage::Control& control);
    void OnHello(const WireMessage::Hello& hello);
    void OnResponse(const WireMessage::Response& response);
    void OnPush(const WireMessage::Push& push);
    std::uint64_t SendRequest(const std::string& action, nlohmann::json body, Inflight inflight);
    void SendAuth();
    void OnAuthResponse(const WireMessage::Response& response, const std::string& token);

    // [SECTION] listens
    void SendListen(const Path& path);
    void SendUnlisten(const Path& path);
    void AfterListenerRemoved(const std::optional<Path>& unlistened);
    void CancelListen(const Path& path, const DatabaseError& error);
    bool IsListened(const Path& path) const;

    // [SECTION] writes
    void AddWrite(const Path& path, std::string action, nlohmann::json wireData, std::vector<SyncTree::Change> changes,
                  CompletionCallback done);
    void SendWrite(Write& write);
    void OnWriteResponse(SyncTree::WriteId id, const WireMessage::Response& response);

    // [SECTION] gets
    void SendGet(std::list<PendingGet>::iterator get);

    // [SECTION] transactions
    void PumpTransactions();
    bool IsBlocked(const Transaction& transaction) const;
    void TryTransaction(Transaction& transaction);
    void OnTransactionResponse(std::uint64_t id, const WireMessage::Response& response);
    void OnTransactionDisconnect(std::uint64_t id);
    void FinishTransaction(std::uint64_t id, const DatabaseError& error, bool committed, const DataSnapshot& snapshot);
    Transaction* FindTransaction(std::uint64_t id);

    // [SECTION] delivery
    void Deliver(SyncTree::Tasks& tasks);
    void Deliver(std::function<void()> task);
    void Log(ClientLogLevel level, const std::string& text) const;
    std::int64_t EstimatedServerNowMs() const;
    static DatabaseError StatusError(const WireMessage::Response& response);

    // The io_context outlives every timer and connection below.
    std::shared_ptr<boost::asio::io_context> _io;
    ClientOptions _options;
    ServerUrl _url;
    boost::asio::steady_timer _reconnectTimer;
    boost::asio::steady_timer _connectTimer;
    boost::asio::steady_timer _keepaliveTimer;
    Backoff _backoff;

    std::shared_ptr<WebSocketConnection> _connection;
    std::uint64_t _connectionGeneration = 0;
    State _state = State::Offline;
    bool _online = false;
    bool _shutdown = false;
    FrameAssembler _assembler;
    std::string _lastSession;
    std::optional<std::string> _token;
    std::function<void(bool)> _tokenAnswered;  // for the current _token
    int _authFailures = 0;

    SyncTree _tree;
    std::uint64_t _nextRequestId = 1;
    std::map<std::uint64_t, Inflight> _inflight;
    std::vector<Write> _writes;
    SyncTree::WriteId _nextWriteId = 1;
    std::list<PendingGet> _gets;
    std::list<Transaction> _transactions;
    std::uint64_t _nextTransactionId = 1;
    std::map<std::uint64_t, ConnectionCallback> _connectionListeners;

    std::atomic<RegistrationId> _nextRegistrationId{1};
    std::atomic<std::uint64_t> _nextConnectionListenerId{1};
    std::atomic<std::uint64_t> _framesSent{0};
    std::atomic<std::uint64_t> _framesReceived{0};

    mutable std::mutex _timeMutex;
    ServerTimeInfo _serverTime;  // under _timeMutex
};

}  // namespace cloud::client
