// Running quizmap-cloud for the session tests (see CloudService.h).
#include "CloudService.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "support/TestPaths.h"


namespace onlinetest {

// Drives the service process for the tests, mostly by handing calls on to _process and to the test
// support helpers. Start comes first: the port used by the URL, the admin commands and the HTTP
// calls belongs to the process it launches. Credentials are read from files in the data folder
// whenever they are needed, not kept in members. Failures come back as false or status 0 with a
// text, not as exceptions from Http.
CloudService::CloudService() = default;

// Members go in reverse order of declaration: the process first, then the temporary folder it was
// writing to. Moving _process above _data in the class would reverse that.
CloudService::~CloudService() = default;

bool CloudService::Start(const Options& options, std::string* error) {
    // The auth setting is passed either way, while the clock flag is given only when wanted.
    std::vector<std::string> extra = {"--require-auth", options.requireAuth ? "true" : "false"};
    if (options.testClock) extra.push_back("--test-clock");
    return _process.Start(_dataDir, _dataDir + "/service.log", extra, error);
}

void CloudService::Suspend() { _process.Suspend(); }

void CloudService::Resume() { _process.Resume(); }

void CloudService::Stop() { _process.Stop(); }

std::string CloudService::Url() const { return "ws://127.0.0.1:" + std::to_string(Port()) + "/.ws?v=5&ns=quizmap"; }

std::string CloudService::DevToken() const { return testsupport::ReadLine(_dataDir + "/dev-token"); }

std::string CloudService::Log() const { return _process.Log(); }

bool CloudService::SetServerClock(std::int64_t milliseconds, std::string* error) {
    std::string body;
    const std::string admin = "Bearer " + testsupport::ReadLine(_dataDir + "/admin-token");
    // For 5000 the body sent is {"set":5000}.
    const int status = Http("POST", "/.admin/clock", "application/json", "{\"set\":" + std::to_string(milliseconds) + "}",
                            &body, admin);
    if (status == 200) return true;
    *error = "clock not set: HTTP " + std::to_string(status) + " " + body;
    return false;
}

bool CloudService::AdminSet(const std::string& path, const std::string& json, std::string* error) {
    return Admin({"set", path, json}, error);
}

bool CloudService::Admin(const std::vector<std::string>& command, std::string* error, std::string* output) {
    return testsupport::RunCloudAdmin(Port(), _dataDir, command, error, output);
}

// Blocking, with a new connection for each call. body must not be null: it receives the response
// text, or the exception's message when the exchange fails.
int CloudService::Http(const std::string& method, const std::string& target, const std::string& contentType,
                       const std::string& requestBody, std::string* body, const std::string& authorization) const {
    namespace beast = boost::beast;
    namespace http = beast::http;
    try {
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                      static_cast<unsigned short>(Port())));
        // Any method other than "POST" goes out as GET; 11 is Beast's notation for HTTP/1.1.
        http::request<http::string_body> request(method == "POST" ? http::verb::post : http::verb::get, target, 11);
        request.set(http::field::host, "127.0.0.1:" + std::to_string(Port()));
        if (!contentType.empty()) request.set(http::field::content_type, contentType);
        if (!authorization.empty()) request.set(http::field::authorization, authorization);
        request.body() = requestBody;
        // Derives Content-Length from the body, so it must follow the body's assignment.
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        *body = response.body();
        return static_cast<int>(response.result_int());
    } catch (const std::exception& e) {
        *body = e.what();
        // No HTTP status is 0, so callers can tell a failed exchange from an error answer.
        return 0;
    }
}

int CloudService::UnusedPort() {
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port; the number is known only after binding, hence the
    // read from the open acceptor.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

}  // namespace onlinetest
