// HttpClient: small asynchronous HTTP/1.1 client for the session's own
// requests (the sign-in service's REST calls and the database's
// availability check).
//
// One io thread per client; Send() may be called from any thread and
// returns at once. `done` runs on the io thread with the response, or with
// `error` set when the connection, the time-out or the exchange failed;
// callers hand it to the main thread themselves. Destroying the client
// stops its thread: requests still running are dropped and their `done` is
// not called.
//
// Not a general client: plain http only (the services run beside the game
// on this host), no redirects, no keep-alive, bodies of at most 1 MiB.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace online {

struct HttpRequest {
    std::string host = "127.0.0.1";
    std::string port = "80";
    std::string method = "GET";  // "GET" or "POST"
    std::string target = "/";
    std::string contentType;     // for a body
    std::string body;
    std::chrono::milliseconds timeout{std::chrono::seconds(10)};
};

struct HttpResponse {
    std::string error;  // empty when an answer arrived
    int status = 0;
    std::string body;
};

class HttpClient {
public:
    using Done = std::function<void(HttpResponse)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Send(HttpRequest request, Done done);

private:
    struct Exchange;
    std::shared_ptr<boost::asio::io_context> _io;
    std::shared_ptr<void> _work;  // keeps the io thread running
    std::thread _thread;
};

}  // namespace online
