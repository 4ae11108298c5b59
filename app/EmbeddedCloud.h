// EmbeddedCloud: the cloud service run inside the game's own process, so
// that one command plays alone and a second game can join it.
//
// Listens on 127.0.0.1, port 9000 when it is free, otherwise any free port,
// with its data under <game data folder>/cloud. Under the headless driver
// it runs on the test clock, which the driver keeps equal to the game's
// virtual local clock (SyncClock after each frame); in play it runs on the
// real clock, like the game. Started by main before the game, stopped after
// it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace cloud {
class CloudServer;
}

namespace app {

class EmbeddedCloud {
public:
    static constexpr std::uint16_t kPreferredPort = 9000;

    // `virtualClock`: the service's clock moves only with SyncClock.
    EmbeddedCloud(std::filesystem::path dataDir, bool virtualClock);
    ~EmbeddedCloud();
    EmbeddedCloud(const EmbeddedCloud&) = delete;
    EmbeddedCloud& operator=(const EmbeddedCloud&) = delete;

    // False with `error` set when the service cannot start on any port.
    bool Start(std::string& error);
    void Stop();
    [[nodiscard]] std::uint16_t Port() const;
    // "ws://127.0.0.1:<port>/.ws?v=5&ns=quizmap"
    [[nodiscard]] std::string Url() const;
    // Sets the service's clock to `utcMilliseconds` (virtual clock only).
    void SyncClock(std::int64_t utcMilliseconds);

private:
    bool TryStart(std::uint16_t port, std::string& error);

    std::filesystem::path _dataDir;
    bool _virtualClock;
    std::unique_ptr<cloud::CloudServer> _server;
};

}  // namespace app
