// Start, accept loop and stop of the database service (see CloudServer.h).
#include "cloud/server/CloudServer.h"

#include <unistd.h>
#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "cloud/server/ClientSession.h"
#include "cloud/server/ConnectionLimits.h"
#include "cloud/server/EmbeddedStore.h"
#include "cloud/server/HttpSession.h"
#include "cloud/server/RedisConnection.h"
#include "cloud/server/RedisStore.h"
#include "cloud/server/SecretFile.h"
#include "cloud/server/auth/AccountBook.h"
#include "cloud/server/auth/IdTokenCodec.h"
#include "cloud/server/auth/SignInService.h"
#include "cloud/server/auth/SigningKey.h"
#include "cloud/server/rules/RuleSet.h"

namespace cloud {

CloudServer::CloudServer(ServerSettings settings, std::shared_ptr<ServerLog> log)
    : _settings(std::move(settings)), _log(log ? std::move(log) : std::make_shared<ServerLog>()),
      _clock(std::make_unique<ServerClock>(_settings.testClock)), _acceptor(_io), _acceptPause(_io),
      _expiryTimer(_io) {}

CloudServer::~CloudServer() {
    stop();
    if (_lockFd >= 0) ::close(_lockFd);
}

bool CloudServer::lockDataDir(std::string& error) {
    if (_lockFd >= 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(_settings.dataDir, ec);
    // Taken before any file of the folder is read or made, and held until
    // stop; the store's journal then works under this lock. A lock file that
    // cannot be made (a full disk) leaves the folder unlocked: the service
    // still starts and serves reads.
    const int fd = Journal::lockFolder(_settings.dataDir, error);
    if (fd == -2) return false;
    _lockFd = fd;
    return true;
}

ServerClock& CloudServer::clock() { return *_clock; }
const std::string& CloudServer::devToken() const { return _context->devToken; }
const std::string& CloudServer::adminToken() const { return _context->adminToken; }

bool CloudServer::start(std::string& error) {
    if (_running) return true;
    if (!lockDataDir(error)) return false;
    if (!raiseFileLimit(error)) return false;
    std::string devToken;
    std::string adminToken;
    if (!SecretFile::loadOrCreate(_settings.devTokenPath(), devToken, error, _log.get()) ||
        !SecretFile::loadOrCreate(_settings.adminTokenPath(), adminToken, error, _log.get())) {
        return false;
    }
    if (!startSignIn(error)) return false;
    if (!openStore(error)) return false;
    _listens = std::make_unique<ListenIndex>();
    _listens->setLocationHooks([store = _store.get()](const Path& path) { store->watch(path); },
                               [store = _store.get()](const Path& path) { store->unwatch(path); });
    _context.reset(new ServerContext{_settings, *_log, *_clock, *_store, *_listens, devToken, adminToken});
    _context->core = &_io;
    _context->signIn = _signIn.get();
    _context->rules = _rules.get();
    _limits = std::make_unique<ConnectionLimits>(_settings);
    _context->limits = _limits.get();
    _parsers = std::make_unique<boost::asio::thread_pool>(2);
    _context->parsers = _parsers.get();
    _context->expireDueAuth = [ctx = _context.get()] { ClientSession::expireDue(*ctx); };
    _store->subscribe([this, ctx = _context.get()](const Change& change) {
        ClientSession::expireDue(*ctx);
        ClientSession::Outgoing pushes;
        ctx->listens.dispatch(change, [ctx, &pushes](std::uint64_t connection, const ListenIndex::Message& message) {
            const auto it = ctx->sessions.find(connection);
            if (it == ctx->sessions.end()) return;
            if (auto session = it->second.lock()) pushes.emplace_back(std::move(session), message);
        });
        ClientSession::sendEach(std::move(pushes));
        if (_rules) {
            for (const auto& [path, value] : change.entries) _recheckScopes.push_back(_rules->recheckScope(path));
        }
        recheckListensSoon();
    });

    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(_settings.host, ec);
    if (ec) {
        error = "bad listen address " + _settings.host + ": " + ec.message();
        _store.reset();
        return false;
    }
    const boost::asio::ip::tcp::endpoint endpoint(address, _settings.port);
    _acceptor.open(endpoint.protocol(), ec);
    if (!ec) _acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
    if (!ec) _acceptor.bind(endpoint, ec);
    if (!ec) _acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + _settings.host + ":" + std::to_string(_settings.port) + ": " + ec.message();
        _acceptor.close(ec);
        _store.reset();
        return false;
    }
    _port = _acceptor.local_endpoint().port();
    _running = true;
    const std::size_t threads =
        _settings.ioThreads ? _settings.ioThreads : std::max<std::size_t>(1, std::thread::hardware_concurrency());
    _ioContexts.clear();
    // One thread: it serves the core and every socket. More: every socket
    // is served apart from the core thread, which then spends its time on
    // the requests alone (the tree's order of writes is made there).
    for (std::size_t i = 0; threads > 1 && i < threads; ++i) {
        _ioContexts.push_back(std::make_unique<boost::asio::io_context>(1));
        _ioGuards.push_back(boost::asio::make_work_guard(*_ioContexts.back()));
    }
    accept();
    tickExpiries();
    _thread = std::thread([this] { _io.run(); });
    for (auto& io : _ioContexts) _ioThreads.emplace_back([context = io.get()] { context->run(); });
    _log->info("listening", {{"host", _settings.host}, {"port", std::to_string(_port)},
                             {"data_dir", _settings.dataDir}, {"test_clock", _settings.testClock ? "true" : "false"},
                             {"require_auth", _settings.requireAuth ? "true" : "false"},
                             {"journal_fsync", _settings.journalFsync ? "true" : "false"},
                             {"store", _settings.store}, {"io_threads", std::to_string(threads)}});
    return true;
}

bool CloudServer::openStore(std::string& error) {
    if (_settings.store == "redis") {
        RedisStore::Options options;
        if (!parseRedisAddresses(_settings.redis, options.addresses, error)) return false;
        options.prefix = _settings.redisPrefix;
        options.limits = _settings.tree;
        auto store = std::make_unique<RedisStore>(_io, options, *_log);
        if (!store->open(error)) return false;
        _store = std::move(store);
        return true;
    }
    EmbeddedStore::Options options{_settings.dataDir, _settings.journalFsync, _settings.snapshotEvery, _settings.tree,
                                   /*folderLocked=*/true};
    auto store = std::make_unique<EmbeddedStore>(_io, options, *_log);
    if (!store->open(error)) return false;
    _store = std::move(store);
    return true;
}

bool CloudServer::startSignIn(std::string& error) {
    _rules = rules::RuleSet::load(_settings.rulesPath(), error);
    if (!_rules) return false;
    _signingKey = auth::SigningKey::loadOrCreate(_settings.signingKeyPath(), error, _log.get());
    if (!_signingKey) return false;
    auth::IdTokenOptions options;
    options.audience = _settings.projectId;
    _tokens = std::make_unique<auth::IdTokenCodec>(*_signingKey, options);
    _accounts = std::make_unique<auth::AccountBook>(_settings.accountsPath(), _settings.journalFsync, *_log);
    if (_settings.store == "redis") {
        // Every gateway signs in every player: the accounts live in Redis.
        std::vector<RedisAddress> addresses;
        if (!parseRedisAddresses(_settings.redis, addresses, error)) return false;
        if (!_accounts->openShared(addresses.front().host, addresses.front().port, _settings.redisPrefix, error)) {
            return false;
        }
    } else if (!_accounts->open(error)) {
        return false;
    }
    _signIn = std::make_unique<auth::SignInService>(*_accounts, *_tokens, *_clock, *_log, _settings.signUpsPerMinute);
    _log->info("rules_loaded", {{"file", _settings.rulesPath()}});
    return true;
}

bool CloudServer::raiseFileLimit(std::string& error) {
    // Each connection is one descriptor; the journal, the snapshot, the
    // accounts file and the listening socket need a few more.
    const rlim_t needed = static_cast<rlim_t>(_settings.maxConnections) + 64;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= needed) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
        error = "max-connections " + std::to_string(_settings.maxConnections) + " needs " + std::to_string(needed) +
                " open files, but the hard limit is " + std::to_string(limit.rlim_max) +
                " (raise it with ulimit -Hn, or lower max-connections)";
        return false;
    }
    const rlim_t old = limit.rlim_cur;
    limit.rlim_cur = needed;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        error = "cannot raise the open-file limit to " + std::to_string(needed) + " for max-connections " +
                std::to_string(_settings.maxConnections);
        return false;
    }
    _log->info("file_limit_raised", {{"from", std::to_string(old)}, {"to", std::to_string(needed)}});
    return true;
}

boost::asio::io_context& CloudServer::nextIoContext() {
    // Round robin over the io threads; the core's own context only when
    // it is the one thread.
    if (_ioContexts.empty()) return _io;
    return *_ioContexts[_nextIo++ % _ioContexts.size()];
}

void CloudServer::accept() {
    _acceptor.async_accept(nextIoContext(), [this](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) {
        if (ec == boost::asio::error::operation_aborted || !_running || _context->stopping) return;
        if (ec) {
            // Out of descriptors (or another passing failure): retrying at
            // once would spin; wait, and log once per pause with a count.
            ++_acceptFailures;
            _log->warning("accept_failed", {{"cause", ec.message()}, {"count", std::to_string(_acceptFailures)},
                                            {"open", std::to_string(_limits->open())}});
            _acceptPause.expires_after(std::chrono::milliseconds(100));
            _acceptPause.async_wait([this](boost::system::error_code waitError) {
                if (!waitError) accept();
            });
            return;
        }
        onAccepted(std::move(socket));
        accept();
    });
}

void CloudServer::onAccepted(boost::asio::ip::tcp::socket socket) {
    boost::system::error_code ignored;
    const auto endpoint = socket.remote_endpoint(ignored);
    const std::string address = ignored ? std::string("?") : endpoint.address().to_string();
    std::string refusal;
    auto slot = _limits->admit(address, refusal);
    if (!slot) {
        // Closed at once: a refused socket costs no descriptor. Logged with
        // a running count, every refusal up to 10 and then every 1000th.
        ++_refused;
        if (_refused <= 10 || _refused % 1000 == 0) {
            _log->warning("connection_refused", {{"cause", refusal}, {"peer", address},
                                                 {"open", std::to_string(_limits->open())},
                                                 {"refused", std::to_string(_refused)}});
        }
        socket.close(ignored);
        return;
    }
    // Replies and pushes are small and latency-bound: no Nagle delay.
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    auto executor = socket.get_executor();
    auto session = std::make_shared<HttpSession>(std::move(socket), *_context, std::move(*slot));
    boost::asio::dispatch(executor, [session] { session->start(); });
}

void CloudServer::tickExpiries() {
    // Real time moves on its own; the test clock calls expireDueAuth when set.
    _expiryTimer.expires_after(std::chrono::seconds(1));
    _expiryTimer.async_wait([this](boost::system::error_code ec) {
        if (ec || !_running || _context->stopping) return;
        ClientSession::expireDue(*_context);
        if (_context->trimMemory) {
            // Freed send queues and messages stay with the process otherwise.
            _context->trimMemory = false;
            ::malloc_trim(0);
        }
        tickExpiries();
    });
}

void CloudServer::recheckListensSoon() {
    // The rules may read what a write changed (a player leaving a room):
    // the listens the rules govern are checked again, once for every batch
    // of writes that the io thread runs in one go.
    if (_recheckPosted || !_rules) return;
    _recheckPosted = true;
    boost::asio::post(_io, [this] {
        _recheckPosted = false;
        auto scopes = std::move(_recheckScopes);
        _recheckScopes.clear();
        if (_context->stopping) return;
        ClientSession::recheckListensAt(*_context, std::move(scopes));
    });
}

void CloudServer::stop() {
    if (!_running) return;
    _running = false;
    std::promise<void> done;
    boost::asio::post(_io, [this, &done] {
        _context->stopping = true;
        boost::system::error_code ec;
        _acceptor.close(ec);
        _acceptPause.cancel();
        _expiryTimer.cancel();
        const auto sessions = _context->sessions;
        for (const auto& [id, weak] : sessions) {
            if (auto session = weak.lock()) session->drop("server stopping");
        }
        _store->close();
        done.set_value();
    });
    done.get_future().wait();
    // Each io thread closes the sockets the core told it to close, then stops.
    for (auto& io : _ioContexts) {
        std::promise<void> closed;
        boost::asio::post(*io, [&closed] { closed.set_value(); });
        closed.get_future().wait();
    }
    _io.stop();
    for (auto& io : _ioContexts) io->stop();
    if (_thread.joinable()) _thread.join();
    for (auto& thread : _ioThreads) thread.join();
    _ioThreads.clear();
    _ioGuards.clear();
    if (_parsers) {
        _parsers->stop();
        _parsers->join();
    }
    _log->info("stopped", {{"port", std::to_string(_port)}});
    if (_lockFd >= 0) ::close(_lockFd);
    _lockFd = -1;
}

}  // namespace cloud
