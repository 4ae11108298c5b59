// The address of a database service: "ws://host:port/.ws?v=5&ns=name".
//
// Only plain ws:// is accepted. The target (path and query) is kept as
// given, with "/.ws?v=5" when the URL names none. On a reconnect the client
// adds "ls=<previous session>" to the query (TargetForReconnect).
//
// Not a general URL parser: no user info, no IPv6 literals, no fragments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cloud::client {

class ServerUrl {
public:
    // nullopt (with the reason in *error) for anything but ws://host[:port][/target].
    static std::optional<ServerUrl> Parse(std::string_view url, std::string* error = nullptr);

    const std::string& Host() const { return _host; }
    const std::string& Port() const { return _port; }
    const std::string& Target() const { return _target; }
    // "host:port", the Host header of the upgrade request.
    std::string HostHeader() const { return _host + ":" + _port; }
    // The target with "ls=<session>" added; the target itself when the
    // session is empty or holds characters other than [A-Za-z0-9._-].
    std::string TargetForReconnect(std::string_view lastSession) const;

private:
    std::string _host;
    std::string _port;
    std::string _target;
};

}  // namespace cloud::client
