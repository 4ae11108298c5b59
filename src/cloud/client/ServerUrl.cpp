// Parsing of the service address (see ServerUrl.h).
#include "cloud/client/ServerUrl.h"

#include <algorithm>
#include <cctype>

namespace cloud::client {
namespace {

bool IsSessionChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

}  // namespace

std::optional<ServerUrl> ServerUrl::Parse(std::string_view url, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<ServerUrl> {
        if (error) *error = "invalid database URL \"" + std::string(url) + "\": " + reason;
        return std::nullopt;
    };
    constexpr std::string_view kScheme = "ws://";
    if (url.substr(0, kScheme.size()) != kScheme) return fail("only ws:// is supported");
    std::string_view rest = url.substr(kScheme.size());
    std::size_t slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    ServerUrl result;
    std::size_t colon = authority.rfind(':');
    // Without a colon the count is npos, so the whole authority is the host.
    result._host = std::string(authority.substr(0, colon));
    result._port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));
    if (result._host.empty() || !std::all_of(result._host.begin(), result._host.end(), IsHostChar)) {
        return fail("bad host");
    }
    // Length and digits are checked before stoi, which therefore sees at most 99999; "70000" gets
    // that far and fails the range test.
    if (result._port.empty() || result._port.size() > 5 ||
        !std::all_of(result._port.begin(), result._port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(result._port) > 65535) {
        return fail("bad port");
    }
    result._target = slash == std::string_view::npos ? "/.ws?v=5" : std::string(rest.substr(slash));
    if (result._target.front() == '?') result._target = "/.ws" + result._target;
    return result;
}

std::string ServerUrl::TargetForReconnect(std::string_view lastSession) const {
    if (lastSession.empty() || !std::all_of(lastSession.begin(), lastSession.end(), IsSessionChar)) {
        return _target;
    }
    // "/.ws?v=5" with session "ab1" gives "/.ws?v=5&ls=ab1".
    char separator = _target.find('?') == std::string::npos ? '?' : '&';
    return _target + separator + "ls=" + std::string(lastSession);
}

}  // namespace cloud::client
