// HttpClient: resolve, connect, write, read on one io thread (see the header).
#include "online/HttpClient.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace online {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace asio = boost::asio;

namespace {
// 1u << 20 is 1,048,576 bytes. Read() sets it on the parser, so a longer body ends the exchange
// with an error instead of a cut-off answer.
constexpr std::size_t kMaxBodyBytes = 1u << 20;
}

// One request from resolving to the answer; kept alive by its handlers.
struct HttpClient::Exchange : std::enable_shared_from_this<HttpClient::Exchange> {
    Exchange(asio::io_context& io, HttpRequest r, Done d)
        : resolver(io), stream(io), request(std::move(r)), done(std::move(d)) {}

    // Each step starts one asynchronous operation, and its handler either begins the next step or
    // calls Finish. The handlers capture `self`, the only thing that keeps the exchange alive once
    // Send's posted handler has returned.
    void Start() {
        // Set once and not renewed, so the later steps share one deadline: with 10 s allowed and 3
        // s gone when the connection stands, 7 s remain for sending and reading.
        stream.expires_after(request.timeout);
        resolver.async_resolve(request.host, request.port,
                               [self = shared_from_this()](beast::error_code ec, asio::ip::tcp::resolver::results_type r) {
                                   if (ec) return self->Finish("resolve " + self->request.host + ": " + ec.message());
                                   self->Connect(r);
                               });
    }

    void Connect(const asio::ip::tcp::resolver::results_type& endpoints) {
        stream.async_connect(endpoints, [self = shared_from_this()](beast::error_code ec, const auto&) {
            if (ec) return self->Finish("connect " + self->request.host + ":" + self->request.port + ": " + ec.message());
            self->Write();
        });
    }

    void Write() {
        // Any method other than "POST" goes out as GET.
        outgoing.method(request.method == "POST" ? http::verb::post : http::verb::get);
        outgoing.target(request.target);
        outgoing.version(11);
        outgoing.set(http::field::host, request.host + ":" + request.port);
        outgoing.set(http::field::user_agent, "quizmap");
        if (!request.contentType.empty()) outgoing.set(http::field::content_type, request.contentType);
        outgoing.body() = request.body;
        // Derives the length header from the body, so it has to follow the assignments of method
        // and body.
        outgoing.prepare_payload();
        // `outgoing` is a member because the write refers to it until its handler runs.
        http::async_write(stream, outgoing, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Finish("send: " + ec.message());
            self->Read();
        });
    }

    void Read() {
        parser.body_limit(kMaxBodyBytes);
        http::async_read(stream, buffer, parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Finish("read: " + ec.message());
            HttpResponse response;
            // Any HTTP status counts as an answer: a 404 arrives as status 404 with `error` empty.
            response.status = static_cast<int>(self->parser.get().result_int());
            response.body = std::move(self->parser.get().body());
            self->Deliver(std::move(response));
        });
    }

    void Finish(std::string error) {
        HttpResponse response;
        response.error = std::move(error);
        Deliver(std::move(response));
    }

    void Deliver(HttpResponse response) {
        // Errors are ignored because the socket may never have been connected, for instance after
        // a failed resolve.
        beast::error_code ignored;
        stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        // Empties `done` before calling it, so it can run only once.
        if (done) std::exchange(done, {})(std::move(response));
    }

    asio::ip::tcp::resolver resolver;
    beast::tcp_stream stream;
    HttpRequest request;
    Done done;
    http::request<http::string_body> outgoing;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
};

HttpClient::HttpClient() : _io(std::make_shared<asio::io_context>()) {
    // Without this guard run() would return at once, as no request is queued yet.
    _work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(_io->get_executor());
    _thread = std::thread([io = _io] { io->run(); });
}

HttpClient::~HttpClient() {
    _work.reset();
    // Makes run() return without waiting for open requests. The join then waits for a handler
    // still running, so the client must not be destroyed from inside `done`, which runs on that
    // thread.
    _io->stop();
    if (_thread.joinable()) _thread.join();
}

void HttpClient::Send(HttpRequest request, Done done) {
    auto exchange = std::make_shared<Exchange>(*_io, std::move(request), std::move(done));
    // Posted so that the resolver and stream are used on the io thread alone and need no lock.
    asio::post(*_io, [exchange] { exchange->Start(); });
}

}  // namespace online
