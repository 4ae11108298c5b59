// Blocking HTTP requests for the sign-in tests (see HttpProbe.h).
#include "HttpProbe.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace http = boost::beast::http;

// Sends one request over a fresh connection and copies the answer into a plain struct, turning
// failures into status 0 instead of exceptions so that tests can simply compare the status. The
// sign-up helper builds on it and hands back parsed JSON.
HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body, const std::string& contentType) {
    HttpReply reply;
    try {
        boost::asio::io_context io;
        boost::beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
        http::request<http::string_body> request{http::string_to_verb(method), target, 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        if (!contentType.empty()) request.set(http::field::content_type, contentType);
        request.body() = body;
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        request.prepare_payload();
        http::write(stream, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        boost::beast::error_code ec;
        http::read(stream, buffer, response, ec);
        // Errors other than end_of_stream leave the reply at its defaults, with status 0. Failures
        // to connect or write throw and end in the catch block.
        if (ec && ec != http::error::end_of_stream) return reply;
        reply.status = static_cast<int>(response.result_int());
        reply.body = response.body();
        // Names keep the server's spelling and the map is case-sensitive. A repeated header keeps
        // its last value.
        for (const auto& field : response) reply.headers[std::string(field.name_string())] = std::string(field.value());
    } catch (const std::exception&) {
        reply.status = 0;
    }
    return reply;
}

nlohmann::json signUpAnonymously(std::uint16_t port) {
    const HttpReply reply = httpRequest(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k",
                                        R"({"returnSecureToken":true})");
    // A failed connection, with status 0, lands here too. Callers have to test is_discarded()
    // before reading fields.
    if (reply.status != 200) return nlohmann::json(nlohmann::json::value_t::discarded);
    return reply.json();
}
