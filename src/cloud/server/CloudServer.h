// The realtime database service as a library: start it on an address (port
// 0 picks a free port and port() reports it), stop it, embed it anywhere.
// The quizmap-cloud executable is a thin main over this class.
//
// Threading. One core thread runs the core io_context, which owns the
// listen index, the store's tree and its calls and callbacks (Store.h), the
// access rules, the table of connections, sign-in, the accept loop and
// every connection's requests; they need no locks, so the tree's writes keep
// one order and a change is applied, fanned out and acknowledged without a
// hand-over. The sockets are spread round robin over `io-threads` io
// contexts apart from the core's (default one per core), each run by one
// thread, so the core thread spends its time on requests alone: there a connection's socket, WebSocket framing, joining of
// pieces, JSON parsing of what it receives, and its send queue and writes
// run (ClientSession.h). A connection hands each parsed message to the core
// and reads the next once the core has handled it, so its requests keep
// their order; the core hands it the messages to send (a push is serialised
// once per change and shared by every connection it goes to) in the order
// it makes them, which is the order the connection writes them. With
// io-threads 1 everything runs on the core thread as one (no other io
// context). Shared between
// the threads: the connection limits (a mutex), a few counters of
// ServerContext (atomics), the clock and the log (thread-safe). The journal
// has a writer thread: the core queues records to it (under a mutex held
// for a push), and it writes and fsyncs them in batches (group commit:
// every write that arrived while the previous fsync ran shares the next
// one), then posts "durable up to N" back to the core; a snapshot thread
// writes snapshots from a structurally shared copy of the tree (an O(1)
// copy for the core) while records go on being stored. Nothing else blocks
// the core. Clients see only stored writes (EmbeddedStore.h). start() and
// stop() may be called from any one thread; clock() and the log are
// thread-safe.
//
// Start-up: the data folder is locked for this process first (an advisory
// lock on <data>/lock, held until stop(); a second server on the same
// folder refuses to start before it reads or writes anything there), then
// secrets and the id-token signing key are loaded or created, the
// access rules and the sign-in accounts are read (a broken rules file
// refuses the start with its file:line:column), the tree is recovered from the
// data folder (an unreadable snapshot, or a journal damaged before its
// end, refuses the start rather than serving an incomplete tree; a data
// folder another process uses is refused too), then the port is bound.
// stop(): connections are closed, the journal is drained and fsync'd, the
// thread joins. Also done by the destructor.
//
// Sockets: every accepted socket takes a ConnectionSlot first (refused and
// closed at once when the limits say so), and the open-file limit is raised
// at start to what max-connections needs, or the start is refused. An
// accept error (out of descriptors) pauses the accept loop briefly instead
// of retrying at once. Large incoming messages are parsed on two threads of
// a pool and handed to the core thread. The log writes on a thread of its
// own (ServerLog.h), so a stuck standard error never holds up a thread that
// serves.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/common/Path.h"
#include "cloud/server/ServerSettings.h"

namespace cloud {

class ServerLog;
class ServerClock;
class Store;
class ListenIndex;
class ConnectionLimits;
struct ServerContext;
namespace auth {
class SigningKey;
class IdTokenCodec;
class AccountBook;
class SignInService;
}  // namespace auth
namespace rules { class RuleSet; }

class CloudServer {
public:
    // `log` may be null: the server then logs to standard error.
    explicit CloudServer(ServerSettings settings, std::shared_ptr<ServerLog> log = nullptr);
    ~CloudServer();
    CloudServer(const CloudServer&) = delete;
    CloudServer& operator=(const CloudServer&) = delete;

    // Returns false with `error` set when the server cannot start; nothing
    // is left running then.
    bool start(std::string& error);
    void stop();

    std::uint16_t port() const { return _port; }
    ServerClock& clock();
    const ServerSettings& settings() const { return _settings; }
    const std::string& devToken() const;
    const std::string& adminToken() const;

private:
    void accept();
    boost::asio::io_context& nextIoContext();
    void onAccepted(boost::asio::ip::tcp::socket socket);
    bool startSignIn(std::string& error);
    bool openStore(std::string& error);
    // Takes the data folder's lock (creating the folder); false with `error`
    // naming the folder when another process holds it.
    bool lockDataDir(std::string& error);
    bool raiseFileLimit(std::string& error);
    void tickExpiries();
    void recheckListensSoon();

    ServerSettings _settings;
    std::shared_ptr<ServerLog> _log;
    std::unique_ptr<ServerClock> _clock;
    // Before the contexts: sessions still queued in them at destruction
    // release their slots.
    std::unique_ptr<ConnectionLimits> _limits;
    // The io contexts besides the core's (io-threads of them, none with
// io-threads 1), declared before
    // _io so that they outlive it: a session the core still holds at
    // destruction has its socket and timers in one of them.
    std::vector<std::unique_ptr<boost::asio::io_context>> _ioContexts;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> _ioGuards;
    std::vector<std::thread> _ioThreads;
    std::size_t _nextIo = 0;
    boost::asio::io_context _io;  // the core's
    std::unique_ptr<boost::asio::thread_pool> _parsers;  // large incoming messages
    std::unique_ptr<Store> _store;
    std::unique_ptr<ListenIndex> _listens;
    std::unique_ptr<ServerContext> _context;
    std::unique_ptr<auth::SigningKey> _signingKey;
    std::unique_ptr<auth::IdTokenCodec> _tokens;
    std::unique_ptr<auth::AccountBook> _accounts;
    std::unique_ptr<auth::SignInService> _signIn;
    std::shared_ptr<const rules::RuleSet> _rules;
    boost::asio::ip::tcp::acceptor _acceptor;
    boost::asio::steady_timer _acceptPause;
    boost::asio::steady_timer _expiryTimer;
    std::uint64_t _acceptFailures = 0;
    std::uint64_t _refused = 0;
    bool _recheckPosted = false;
    std::vector<Path> _recheckScopes;  // where the writes of the batch may change what the rules allow
    std::thread _thread;
    std::uint16_t _port = 0;
    bool _running = false;
    int _lockFd = -1;  // the open lock file while the data folder is ours
};

}  // namespace cloud
