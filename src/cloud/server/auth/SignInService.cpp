// The sign-in endpoints (see SignInService.h).
//
// [SECTION] body parsing   [SECTION] routing   [SECTION] endpoints
#include "cloud/server/auth/SignInService.h"

#include <map>
#include <optional>

namespace cloud::auth {
namespace http = boost::beast::http;
using nlohmann::json;

namespace {

constexpr std::string_view kIdentityPrefix = "/identitytoolkit.googleapis.com/";
constexpr std::string_view kTokenPrefix = "/securetoken.googleapis.com/";

// The result is a view into `target`, so it must not outlive that text. Both handles() and
// handle() go through here, so "/a?key=K" and "/a" route alike, and the query with its API key
// stays out of the path that error() logs.
std::string_view pathOf(std::string_view target) {
    const auto q = target.find('?');
    return q == std::string_view::npos ? target : target.substr(0, q);
}

// [SECTION] body parsing

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one form name or value. A plus sign means a space, so a literal plus must arrive as %2B.
// A bad escape fails the whole text instead of being copied through, so the caller never sees a
// half-decoded value.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both hex digits must lie inside the text. For "%41" at i = 0 the test is 2 >= 3, so
            // it decodes to 'A' (4 * 16 + 1 = 65); for "%4" it is 2 >= 2 and the text is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// application/x-www-form-urlencoded text as a JSON object of strings;
// discarded on a bad escape or a repeated name.
json parseForm(std::string_view text) {
    // Starting from an object, not null, makes an empty body a valid form without fields. As a
    // trace, "a=1&&b" gives {"a":"1","b":""}: the empty pair is skipped, and a name without '='
    // gets an empty value.
    json out = json::object();
    while (!text.empty()) {
        const auto amp = text.find('&');
        // When there is no '&' left, `amp` is npos and substr takes the rest of the text; `eq`
        // works the same way for the name below. Just the first '=' splits, so "a=b=c" gives the
        // value "b=c".
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        const auto eq = pair.find('=');
        const auto name = percentDecode(pair.substr(0, eq));
        const auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        // Names are compared after decoding, so "a=1&%61=2" counts as a repeated name. Refusing it
        // avoids having to choose which value wins.
        if (!name || !value || out.contains(*name)) return json(json::value_t::discarded);
        out[*name] = *value;
    }
    return out;
}

// A prefix match, so a header with parameters such as "; charset=utf-8" still counts. A request
// without the header gives an empty type and is read as JSON.
bool isFormBody(const SignInService::Request& request) {
    const auto type = request[http::field::content_type];
    return std::string_view(type.data(), type.size()).rfind("application/x-www-form-urlencoded", 0) == 0;
}

// The body as a JSON object (form bodies allowed where `form` is set);
// discarded when it is neither.
json parseBody(const SignInService::Request& request, bool form) {
    if (form && isFormBody(request)) return parseForm(request.body());
    // An empty body counts as an object without fields, so each endpoint's own checks decide
    // whether that is enough: signUp accepts it, while lookup and refresh answer with their
    // missing-field codes.
    if (request.body().empty()) return json::object();
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    // That value is not an object, so the next line covers it together with valid JSON of another
    // kind, such as an array or a number.
    json body = json::parse(request.body(), nullptr, false);
    return body.is_object() ? body : json(json::value_t::discarded);
}

// The first field of `body` that is not in `allowed`, or nothing.
std::optional<std::string> unknownField(const json& body, std::initializer_list<std::string_view> allowed) {
    // The default nlohmann object is ordered by key, so with several unknown fields the one
    // reported is the first by name, not the first in the request. `body` must be an object, which
    // parseBody ensures once the discarded case is handled.
    for (const auto& [key, value] : body.items()) {
        bool known = false;
        for (const auto name : allowed) known = known || key == name;
        if (!known) return key;
    }
    return std::nullopt;
}

// Gives the broad "status" word of an error answer, while the precise code travels in "message".
// An expired token, for example, is answered with message TOKEN_EXPIRED and status
// INVALID_ARGUMENT, since both belong to a 400. A status without a case here, such as 500, becomes
// INTERNAL.
std::string statusName(http::status status) {
    switch (status) {
        case http::status::bad_request: return "INVALID_ARGUMENT";
        case http::status::not_found: return "NOT_FOUND";
        case http::status::method_not_allowed: return "METHOD_NOT_ALLOWED";
        case http::status::payload_too_large: return "PAYLOAD_TOO_LARGE";
        case http::status::too_many_requests: return "RESOURCE_EXHAUSTED";
        default: return "INTERNAL";
    }
}

// Set on the preflight answer and, through jsonResponse(), on successes and errors alike. Without
// it on errors, a browser would hide the error code from the page's script.
void addCors(SignInService::Response& response) {
    response.set(http::field::access_control_allow_origin, "*");
}

}  // namespace

// Stores references, so the account book, codec, clock and log must outlive the service.
SignInService::SignInService(AccountBook& accounts, const IdTokenCodec& tokens, const ServerClock& clock,
                             ServerLog& log, std::size_t signUpsPerMinute)
    : _accounts(accounts), _tokens(tokens), _clock(clock), _log(log), _signUpsPerMinute(signUpsPerMinute) {}

// [SECTION] routing

bool SignInService::handles(std::string_view path) {
    const auto p = pathOf(path);
    return p.rfind(kIdentityPrefix, 0) == 0 || p.rfind(kTokenPrefix, 0) == 0;
}

// The checks run from cheap to costly, and each endpoint is reached only with a known path, the
// POST method and a body within the limit. OPTIONS has to be answered before the POST check, or
// browsers' preflights would get 405.
SignInService::Response SignInService::handle(const Request& request, const std::string& peer) {
    const std::string_view target(request.target().data(), request.target().size());
    const std::string_view path = pathOf(target);
    const bool known = path == "/identitytoolkit.googleapis.com/v1/accounts:signUp" ||
                       path == "/identitytoolkit.googleapis.com/v1/accounts:lookup" ||
                       path == "/securetoken.googleapis.com/v1/token";
    if (!known) return error(http::status::not_found, "NOT_FOUND", path, "unknown endpoint");
    if (request.method() == http::verb::options) {
        Response response{http::status::no_content, 11};
        addCors(response);
        response.set(http::field::access_control_allow_methods, "POST, OPTIONS");
        response.set(http::field::access_control_allow_headers,
                     "Content-Type, X-Client-Version, X-Firebase-Client, X-Firebase-gmpid, X-Firebase-Locale, "
                     "X-Firebase-AppCheck");
        response.set(http::field::access_control_max_age, "600");
        response.keep_alive(false);
        // Works out the payload headers from the finished message, so it comes after the other
        // settings.
        response.prepare_payload();
        return response;
    }
    if (request.method() != http::verb::post) {
        return error(http::status::method_not_allowed, "METHOD_NOT_ALLOWED", path, "only POST");
    }
    // The limit itself is allowed: 16384 bytes pass and 16385 are refused, before any parsing.
    if (request.body().size() > kMaxBodyBytes) {
        return error(http::status::payload_too_large, "PAYLOAD_TOO_LARGE", path, "body too large");
    }
    if (path.ends_with("accounts:signUp")) return signUp(request, peer);
    if (path.ends_with("accounts:lookup")) return lookup(request);
    // The known-path test above leaves only the token endpoint here. A new path added to that test
    // needs its own branch before this line, or it would be handled as a refresh.
    return refresh(request);
}

TokenCheck SignInService::verifyIdToken(std::string_view token) const {
    // The clock counts milliseconds and the codec seconds. Integer division drops the fraction, so
    // 1999 ms becomes second 1.
    return _tokens.verify(token, _clock.nowMs() / 1000);
}

// [SECTION] endpoints

bool SignInService::signUpAllowed(const std::string& peer) {
    if (_signUpsPerMinute == 0) return true;
    const std::int64_t now = _clock.nowMs();
    // One window serves all addresses and opens with the first attempt after the old one ran out:
    // opened at 10000 ms, it is replaced by an attempt at 70000 ms. A clock that moved backwards
    // also opens a new one, since otherwise the old counts would stay until the clock caught up.
    if (now - _windowStartMs >= 60000 || now < _windowStartMs) {
        _windowStartMs = now;
        _signUpsInWindow.clear();
    }
    // A new address starts at 0 and is counted before the comparison, so with a limit of 30 the
    // 30th attempt passes and the 31st is refused. Refused attempts count too, which makes no
    // difference before the next clearing.
    return ++_signUpsInWindow[peer] <= _signUpsPerMinute;
}

// Checks the body, then the limit, then creates the account and signs its first token. Because the
// limit comes after the body checks, malformed requests use up none of an address's allowance.
SignInService::Response SignInService::signUp(const Request& request, const std::string& peer) {
    const json body = parseBody(request, false);
    if (body.is_discarded()) return error(http::status::bad_request, "INVALID_ARGUMENT", "signUp", "malformed JSON");
    if (auto field = unknownField(body, {"returnSecureToken"})) {
        return error(http::status::bad_request, "INVALID_ARGUMENT : Unknown field " + *field, "signUp",
                     "unknown field");
    }
    // The contains() test has to come first: the body is const, and operator[] on a const JSON
    // object requires the key to exist. The field's value changes nothing in the answer; a missing
    // field, true and false all lead to the same reply.
    if (body.contains("returnSecureToken") && !body["returnSecureToken"].is_boolean()) {
        return error(http::status::bad_request, "INVALID_ARGUMENT : returnSecureToken must be a boolean", "signUp",
                     "mistyped field");
    }
    if (!signUpAllowed(peer)) {
        return error(http::status::too_many_requests, "TOO_MANY_ATTEMPTS_TRY_LATER", "signUp",
                     "sign-up limit of " + std::to_string(_signUpsPerMinute) + " a minute for " + peer);
    }
    const std::int64_t now = _clock.nowMs();
    std::string cause;
    const auto created = _accounts.createAnonymous(now, cause);
    if (!created) return error(http::status::internal_server_error, "INTERNAL_ERROR", "signUp", cause);
    // A new account signs in at the moment the token is issued, so both times are the same here;
    // refresh() passes different ones.
    const std::string idToken = _tokens.mint(created->account.uid, now / 1000, now / 1000);
    if (idToken.empty()) return error(http::status::internal_server_error, "INTERNAL_ERROR", "signUp", "signing failed");
    _log.info("account_created", {{"uid", created->account.uid}});
    return jsonResponse({{"kind", "identitytoolkit#SignupNewUserResponse"},
                 {"idToken", idToken},
                 {"refreshToken", created->refreshToken},
                 {"expiresIn", std::to_string(_tokens.options().lifetimeSeconds)},
                 {"localId", created->account.uid}});
}

// Accepts the token in the body as proof of identity and describes the account it names. The
// account is looked up by the uid from the checked token, never by a field of the request.
SignInService::Response SignInService::lookup(const Request& request) {
    const json body = parseBody(request, false);
    if (body.is_discarded()) return error(http::status::bad_request, "INVALID_ARGUMENT", "lookup", "malformed JSON");
    if (auto field = unknownField(body, {"idToken"})) {
        return error(http::status::bad_request, "INVALID_ARGUMENT : Unknown field " + *field, "lookup",
                     "unknown field");
    }
    // The type check is needed because get_ref below throws when the value is not a string.
    if (!body.contains("idToken") || !body["idToken"].is_string()) {
        return error(http::status::bad_request, "INVALID_ID_TOKEN", "lookup", "no idToken");
    }
    const TokenCheck check = verifyIdToken(body["idToken"].get_ref<const std::string&>());
    // Expired is separated from the other failures so that a client can tell that it needs a fresh
    // token from a token that is no good at all.
    if (check.result == TokenCheck::Result::Expired) {
        return error(http::status::bad_request, "TOKEN_EXPIRED", "lookup", check.reason);
    }
    if (!check.valid()) return error(http::status::bad_request, "INVALID_ID_TOKEN", "lookup", check.reason);
    // A token can pass the check and still name an account that is not in the book, so the null
    // case needs its own answer.
    const AccountBook::Account* account = _accounts.find(check.uid);
    if (!account) return error(http::status::bad_request, "USER_NOT_FOUND", "lookup", "no such account");
    // The times go out as decimal strings of milliseconds, unlike the seconds inside the tokens.
    // json::array() is spelled out because empty braces would give null instead of [].
    return jsonResponse({{"kind", "identitytoolkit#GetAccountInfoResponse"},
                 {"users", json::array({{{"localId", account->uid},
                                         {"createdAt", std::to_string(account->createdMs)},
                                         {"lastLoginAt", std::to_string(account->lastLoginMs)},
                                         {"providerUserInfo", json::array()}}})}});
}

// Exchanges a refresh token for a new id token. This is the one endpoint that also takes form
// bodies; their values are strings throughout, so the type checks below matter for JSON bodies.
SignInService::Response SignInService::refresh(const Request& request) {
    const json body = parseBody(request, true);
    if (body.is_discarded()) return error(http::status::bad_request, "INVALID_ARGUMENT", "token", "malformed body");
    if (auto field = unknownField(body, {"grant_type", "refresh_token"})) {
        return error(http::status::bad_request, "INVALID_ARGUMENT : Unknown field " + *field, "token",
                     "unknown field");
    }
    if (!body.contains("grant_type")) return error(http::status::bad_request, "MISSING_GRANT_TYPE", "token", "no grant");
    // Comparing as JSON covers wrong types as well: a number or null is simply unequal to the
    // string and gets INVALID_GRANT_TYPE.
    if (body["grant_type"] != "refresh_token") {
        return error(http::status::bad_request, "INVALID_GRANT_TYPE", "token", "unknown grant type");
    }
    if (!body.contains("refresh_token") || !body["refresh_token"].is_string()) {
        return error(http::status::bad_request, "MISSING_REFRESH_TOKEN", "token", "no refresh token");
    }
    const std::int64_t now = _clock.nowMs();
    const AccountBook::Account* account =
        _accounts.useRefreshToken(body["refresh_token"].get_ref<const std::string&>(), now);
    if (!account) return error(http::status::bad_request, "INVALID_REFRESH_TOKEN", "token", "unknown refresh token");
    // The issue time moves with each refresh, but the authentication time stays at the account's
    // creation, because refreshing is not a new sign-in.
    const std::string idToken = _tokens.mint(account->uid, now / 1000, account->createdMs / 1000);
    if (idToken.empty()) return error(http::status::internal_server_error, "INTERNAL_ERROR", "token", "signing failed");
    const std::string lifetime = std::to_string(_tokens.options().lifetimeSeconds);
    // The same token is sent as access_token and id_token, and the caller's refresh token is
    // handed back unchanged, so a client goes on using the one it has.
    return jsonResponse({{"access_token", idToken},
                 {"expires_in", lifetime},
                 {"token_type", "Bearer"},
                 {"refresh_token", body["refresh_token"]},
                 {"id_token", idToken},
                 {"user_id", account->uid},
                 {"project_id", _tokens.options().audience}});
}

// Logs the refusal, then builds the answer. `code` goes to the client and `cause` to the log, so a
// cause must not contain token text. Unknown field names supplied by a client appear in the answer
// but not in the cause.
SignInService::Response SignInService::error(http::status status, std::string_view code, std::string_view endpoint,
                                             std::string_view cause) {
    _log.info("signin_refused", {{"endpoint", std::string(endpoint)},
                                 {"status", std::to_string(static_cast<unsigned>(status))},
                                 {"cause", std::string(cause)}});
    Response response = jsonResponse({{"error",
                               {{"code", static_cast<unsigned>(status)},
                                {"message", code},
                                {"status", statusName(status)}}}});
    // jsonResponse() starts from 200, so the real status is set afterwards. The body is complete
    // by then, and its length stays correct.
    response.result(status);
    return response;
}

SignInService::Response SignInService::jsonResponse(const nlohmann::json& body) const {
    Response response{http::status::ok, 11};
    response.set(http::field::server, "quizmap-cloud");
    response.set(http::field::content_type, "application/json");
    // Answers can carry id and refresh tokens, so caches are told not to keep them.
    response.set(http::field::cache_control, "no-store");
    addCors(response);
    // Announces that the connection closes after this answer, as the preflight answer does too.
    response.keep_alive(false);
    response.body() = body.dump();
    response.prepare_payload();
    return response;
}

}  // namespace cloud::auth
