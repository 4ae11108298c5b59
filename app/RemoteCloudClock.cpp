/*
 * Moves the clock of a remote service over HTTP and waits for its answer before returning. A
 * caller first gets the credential from ReadToken, hands it with host and port to the constructor,
 * and then calls Advance with the milliseconds to move. A flag kept between calls limits the error
 * log to the first failure in a row; a success arms it again.
 */
#include "RemoteCloudClock.h"

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include "engine/Log.h"

namespace app {

std::optional<std::string> RemoteCloudClock::ReadToken(const std::filesystem::path& tokenFile, std::string& error) {
    std::ifstream in(tokenFile, std::ios::binary);
    if (!in) {
        error = "cannot read the service credential file " + tokenFile.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string token = text.str();
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) token.pop_back();
    // Trailing newlines, carriage returns and spaces are gone by now, so "abc\r\n" has become
    // "abc" and a file of blank lines counts as empty.
    if (token.empty()) {
        error = "the service credential file " + tokenFile.string() + " is empty";
        return std::nullopt;
    }
    return token;
}

RemoteCloudClock::RemoteCloudClock(std::string host, std::string port, std::string token)
    : _host(std::move(host)), _port(std::move(port)), _token(std::move(token)) {}

bool RemoteCloudClock::Advance(std::int64_t ms) {
    if (ms <= 0) return true;
    online::HttpRequest request;
    request.host = _host;
    request.port = _port;
    request.method = "POST";
    request.target = "/.admin/clock";
    request.contentType = "application/json";
    request.body = "{\"advance\":" + std::to_string(ms) + "}";
    request.headers.emplace_back("Authorization", "Bearer " + _token);
    request.timeout = std::chrono::seconds(2);

    // Shared with the callback because the wait below can give up first; a late answer then still
    // finds a live promise to set.
    auto answer = std::make_shared<std::promise<online::HttpResponse>>();
    std::future<online::HttpResponse> future = answer->get_future();
    _http.Send(std::move(request), [answer](online::HttpResponse response) { answer->set_value(std::move(response)); });
    // One second longer than the request's own timeout, so that a timeout noticed by the client
    // can still arrive here as an answer with its error text.
    if (future.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        if (!_failureLogged) engine::Log::Error("RemoteCloudClock: the cloud service did not answer the clock move");
        _failureLogged = true;
        return false;
    }
    const online::HttpResponse response = future.get();
    if (!response.error.empty() || response.status != 200) {
        if (!_failureLogged)
            engine::Log::Error("RemoteCloudClock: the cloud service refused the clock move (" +
                               (response.error.empty() ? "HTTP " + std::to_string(response.status) : response.error) +
                               "); is it running with --test-clock, and is the credential right?");
        _failureLogged = true;
        return false;
    }
    _failureLogged = false;
    return true;
}

}  // namespace app
