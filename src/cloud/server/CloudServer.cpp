// Start, accept loop and stop of the database service (see CloudServer.h).
#include "cloud/server/CloudServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "cloud/server/ClientSession.h"
#include "cloud/server/EmbeddedStore.h"
#include "cloud/server/HttpSession.h"
#include "cloud/server/SecretFile.h"
#include "cloud/server/auth/AccountBook.h"
#include "cloud/server/auth/IdTokenCodec.h"
#include "cloud/server/auth/SignInService.h"
#include "cloud/server/auth/SigningKey.h"
#include "cloud/server/rules/RuleSet.h"

namespace cloud {

CloudServer::CloudServer(ServerSettings settings, std::shared_ptr<ServerLog> log)
    : _settings(std::move(settings)), _log(log ? std::move(log) : std::make_shared<ServerLog>()),
      _clock(std::make_unique<ServerClock>(_settings.testClock)), _acceptor(_io) {}

CloudServer::~CloudServer() {
    stop();
    if (_lockFd >= 0) ::close(_lockFd);
}

bool CloudServer::lockDataDir(std::string& error) {
    if (_lockFd >= 0) return true;
    std::error_code ec;
    std::filesystem::create_directories(_settings.dataDir, ec);
    const std::string lockFile = (std::filesystem::path(_settings.dataDir) / "lock").string();
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the lock file " + lockFile + ": " + std::strerror(errno);
        return false;
    }
    // flock: held by this open file, so it ends with the process however
    // the process ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        error = cause == EWOULDBLOCK
                    ? "the data folder " + _settings.dataDir +
                          " is in use by another running service (its lock file " + lockFile +
                          " is held); stop that one or choose another folder"
                    : "cannot lock " + lockFile + ": " + std::strerror(cause);
        return false;
    }
    _lockFd = fd;
    return true;
}

ServerClock& CloudServer::clock() { return *_clock; }
const std::string& CloudServer::devToken() const { return _context->devToken; }
const std::string& CloudServer::adminToken() const { return _context->adminToken; }

bool CloudServer::start(std::string& error) {
    if (_running) return true;
    if (!lockDataDir(error)) return false;
    std::string devToken;
    std::string adminToken;
    if (!SecretFile::loadOrCreate(_settings.devTokenPath(), devToken, error, _log.get()) ||
        !SecretFile::loadOrCreate(_settings.adminTokenPath(), adminToken, error, _log.get())) {
        return false;
    }
    if (!startSignIn(error)) return false;
    EmbeddedStore::Options options{_settings.dataDir, _settings.journalFsync, _settings.snapshotEvery, _settings.tree};
    _store = std::make_unique<EmbeddedStore>(_io, options, *_log);
    if (!_store->open(error)) {
        _store.reset();
        return false;
    }
    _listens = std::make_unique<ListenIndex>();
    _context.reset(new ServerContext{_settings, *_log, *_clock, *_store, *_listens, devToken, adminToken, {}, 1, false});
    _context->signIn = _signIn.get();
    _context->rules = _rules.get();
    _store->subscribe([ctx = _context.get()](const Change& change) {
        ctx->listens.dispatch(change, [ctx](std::uint64_t connection, const ListenIndex::Message& message) {
            const auto it = ctx->sessions.find(connection);
            if (it == ctx->sessions.end()) return;
            if (auto session = it->second.lock()) session->send(message);
        });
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
    accept();
    _thread = std::thread([this] { _io.run(); });
    _log->info("listening", {{"host", _settings.host}, {"port", std::to_string(_port)},
                             {"data_dir", _settings.dataDir}, {"test_clock", _settings.testClock ? "true" : "false"},
                             {"require_auth", _settings.requireAuth ? "true" : "false"},
                             {"journal_fsync", _settings.journalFsync ? "true" : "false"}});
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
    if (!_accounts->open(error)) return false;
    _signIn = std::make_unique<auth::SignInService>(*_accounts, *_tokens, *_clock, *_log, _settings.signUpsPerMinute);
    _log->info("rules_loaded", {{"file", _settings.rulesPath()}});
    return true;
}

void CloudServer::accept() {
    _acceptor.async_accept([this](boost::system::error_code ec,
                                                                 boost::asio::ip::tcp::socket socket) {
        if (ec) {
            if (ec != boost::asio::error::operation_aborted) {
                _log->warning("accept_failed", {{"cause", ec.message()}});
                accept();
            }
            return;
        }
        // Replies and pushes are small and latency-bound: no Nagle delay.
        boost::system::error_code ignored;
        socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(std::move(socket), *_context)->start();
        accept();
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
        const auto sessions = _context->sessions;
        for (const auto& [id, weak] : sessions) {
            if (auto session = weak.lock()) session->drop("server stopping");
        }
        _store->close();
        done.set_value();
    });
    done.get_future().wait();
    _io.stop();
    if (_thread.joinable()) _thread.join();
    _log->info("stopped", {{"port", std::to_string(_port)}});
    ::close(_lockFd);
    _lockFd = -1;
}

}  // namespace cloud
