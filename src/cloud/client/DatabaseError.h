// The outcome of a database operation: no error, or a code and a message.
//
// Codes come from three places: the service's status of a request in upper
// case ("PERMISSION_DENIED", "DATASTALE", ...), the client itself
// ("disconnect", "maxretry", "invalid_argument", "client_closed",
// "write_canceled") and a cancelled listener ("permission_denied" and the
// service's text). The message is meant for the log.
#pragma once

#include <string>
#include <utility>

namespace cloud::client {

class DatabaseError {
public:
    DatabaseError() = default;  // no error
    DatabaseError(std::string code, std::string message) : _code(std::move(code)), _message(std::move(message)) {}

    bool IsOk() const { return _code.empty(); }
    explicit operator bool() const { return !IsOk(); }  // true when there is an error
    const std::string& Code() const { return _code; }
    const std::string& Message() const { return _message; }

private:
    std::string _code;
    std::string _message;
};

}  // namespace cloud::client
