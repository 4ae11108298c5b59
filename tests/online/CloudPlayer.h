// A player of the tests that drive the room directly: an anonymous account
// signed up at the real service, and a database client of its own holding
// that account's id token (completions on the client's own worker thread).
//
// Several of them in one test stand for several game clients in one room.
// Their calls wait (real time, bounded) for the service's answers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/client/DatabaseClient.h"
#include "CloudService.h"

namespace onlinetest {

class CloudPlayer {
public:
    // Signs up an anonymous account at `service` and connects; IsReady()
    // tells whether both worked.
    explicit CloudPlayer(const CloudService& service);
    [[nodiscard]] bool IsReady() const { return _client != nullptr && !_uid.empty(); }
    [[nodiscard]] const std::string& Uid() const { return _uid; }
    [[nodiscard]] cloud::client::DatabaseReference Ref(const std::string& path) const { return _client->Ref(path); }

    // Blocking forms of the client's operations; the error code ("" for none).
    std::string Set(const std::string& path, const nlohmann::json& value);
    std::string Update(const std::string& path, const nlohmann::json& children);
    // The value, or nullopt on an error (code in *error).
    std::optional<nlohmann::json> Get(const std::string& path, std::string* error = nullptr);
    // Waits until `done` holds for the value at `path` (re-read each time).
    bool WaitFor(const std::string& path, const std::function<bool(const nlohmann::json&)>& done,
                 std::chrono::milliseconds cap = std::chrono::seconds(10));

private:
    std::unique_ptr<cloud::client::DatabaseClient> _client;
    std::string _uid;
};

// The player's card as the game publishes it.
nlohmann::json TestCard(int avatar);

}  // namespace onlinetest
