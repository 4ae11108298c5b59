// EmbeddedCloud: the in-process cloud service of a lone game.
#include "EmbeddedCloud.h"

#include <system_error>

#include "cloud/server/CloudServer.h"
#include "cloud/server/ServerClock.h"
#include "cloud/server/ServerSettings.h"
#include "engine/Log.h"

namespace app {

// Runs a CloudServer bound to the loopback address and owns it from a successful Start until Stop
// or destruction. Start makes the data folder and tries the preferred port, then any other; Port
// and Url describe the server that came up.
EmbeddedCloud::EmbeddedCloud(std::filesystem::path dataDir, bool virtualClock)
    : _dataDir(std::move(dataDir)), _virtualClock(virtualClock) {}

EmbeddedCloud::~EmbeddedCloud() { Stop(); }

bool EmbeddedCloud::TryStart(std::uint16_t port, std::string& error) {
    cloud::ServerSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.dataDir = _dataDir.string();
    settings.testClock = _virtualClock;
    auto server = std::make_unique<cloud::CloudServer>(settings);
    if (!server->start(error)) return false;
    // Kept only after start succeeded, so a failed attempt leaves _server as it was.
    _server = std::move(server);
    return true;
}

bool EmbeddedCloud::Start(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(_dataDir, ec);
    if (ec) {
        error = "cannot create " + _dataDir.string() + ": " + ec.message();
        return false;
    }
    std::string first;
    if (TryStart(kPreferredPort, first)) return true;
    engine::Log::Info("EmbeddedCloud: port " + std::to_string(kPreferredPort) + " is not free (" + first +
                      "); using any free port");
    // Port 0 lets the system choose; Port() then gives the real number. Only this second failure
    // reaches the caller's error.
    return TryStart(0, error);
}

void EmbeddedCloud::Stop() {
    if (_server) _server->stop();
    _server.reset();
}

std::uint16_t EmbeddedCloud::Port() const { return _server ? _server->port() : 0; }

std::string EmbeddedCloud::Url() const {
    return "ws://127.0.0.1:" + std::to_string(Port()) + "/.ws?v=5&ns=quizmap";
}

void EmbeddedCloud::SyncClock(std::int64_t utcMilliseconds) {
    // On the real clock this does nothing.
    if (_server && _virtualClock) _server->clock().set(utcMilliseconds);
}

}  // namespace app
