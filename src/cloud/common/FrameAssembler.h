// WebSocket framing of the database protocol, both directions.
//
// Every text frame is either one JSON message or a decimal frame count of at
// most six digits. A count N > 0 announces that the next N frames are pieces
// of one message, to be concatenated; a bare "0" is the client's keepalive
// and carries nothing. Large messages are split the same way when sent.
//
// feed() assembles incoming frames; split() cuts an outgoing message into a
// count frame and pieces, never inside a UTF-8 character.
// Callers: the server's connection, the client's transport.
// Not a JSON parser: a complete message is handed back as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

class FrameAssembler {
public:
    enum class Result {
        Message,    // `message` holds one complete message
        Pending,    // a piece was stored; more frames are needed
        Keepalive,  // a bare "0"
        Error,      // too large or malformed; the assembler is reset
    };

    explicit FrameAssembler(std::size_t maxMessageBytes) : _maxMessageBytes(maxMessageBytes) {}

    Result feed(std::string_view frame, std::string& message, std::string* error);
    // A new limit for the messages still to come (the server's per-role limit).
    void setMaxMessageBytes(std::size_t maxMessageBytes) { _maxMessageBytes = maxMessageBytes; }

    // The frames to send for `message`: the message itself when it fits in
    // `maxFrameBytes`, otherwise a count frame followed by the pieces.
    static std::vector<std::string> split(std::string_view message, std::size_t maxFrameBytes);

private:
    Result fail(std::string* error, std::string why);

    std::size_t _maxMessageBytes;
    std::size_t _piecesLeft = 0;
    std::string _buffer;
};

}  // namespace cloud
