// An in-process CloudServer on a free loopback port with a fresh data
// folder, and its log lines, for tests of the protocol and its limits.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cloud/server/CloudServer.h"
#include "cloud/server/ServerLog.h"

class ServerFixture {
public:
    explicit ServerFixture(cloud::ServerSettings settings = {}) {
        dir = std::filesystem::temp_directory_path() / ("quizmap-server-" + std::to_string(std::random_device{}()));
        settings.host = "127.0.0.1";
        settings.port = 0;
        settings.dataDir = dir.string();
        // The log's writer thread may still hand over a line while the
        // fixture is being destroyed, so the lines live as long as the sink.
        log = std::make_shared<cloud::ServerLog>([captured = captured](std::string_view line) {
            std::lock_guard lock(captured->mutex);
            captured->lines.emplace_back(line);
        });
        server = std::make_unique<cloud::CloudServer>(settings, log);
        std::string error;
        started = server->start(error);
        startError = error;
    }
    ~ServerFixture() {
        server.reset();
        std::filesystem::remove_all(dir);
    }

    std::uint16_t port() const { return server->port(); }
    bool logged(const std::string& text) {
        log->flush();
        std::lock_guard lock(captured->mutex);
        for (const auto& line : captured->lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::filesystem::path dir;
    std::shared_ptr<cloud::ServerLog> log;
    std::unique_ptr<cloud::CloudServer> server;
    bool started = false;
    std::string startError;

private:
    struct Captured {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Captured> captured = std::make_shared<Captured>();
};
