// Count frames and message pieces (see FrameAssembler.h).
#include "cloud/common/FrameAssembler.h"

namespace cloud {
namespace {

// Joins announced pieces into messages and cuts large messages into pieces. feed either adds to
// the run of pieces a count frame opened or treats the frame as new; _piecesLeft tells which, and
// _buffer holds the pieces so far. split keeps no state.
constexpr std::size_t kMaxCountDigits = 6;

bool isCountFrame(std::string_view frame) {
    if (frame.empty() || frame.size() > kMaxCountDigits) return false;
    for (const char c : frame) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

FrameAssembler::Result FrameAssembler::fail(std::string* error, std::string why) {
    _piecesLeft = 0;
    _buffer.clear();
    if (error) *error = std::move(why);
    return Result::Error;
}

FrameAssembler::Result FrameAssembler::feed(std::string_view frame, std::string& message, std::string* error) {
    // Tested before the count check, so a piece made only of digits, such as "42", is taken as
    // text.
    if (_piecesLeft > 0) {
        if (_buffer.size() + frame.size() > _maxMessageBytes) return fail(error, "message too large");
        _buffer.append(frame);
        if (--_piecesLeft > 0) return Result::Pending;
        message = std::move(_buffer);
        _buffer.clear();
        return Result::Message;
    }
    if (isCountFrame(frame)) {
        // At most six digits get here, so stoul cannot overflow.
        const std::size_t count = std::stoul(std::string(frame));
        if (count == 0) return Result::Keepalive;
        _piecesLeft = count;
        return Result::Pending;
    }
    if (frame.size() > _maxMessageBytes) return fail(error, "message too large");
    message.assign(frame);
    return Result::Message;
}

std::vector<std::string> FrameAssembler::split(std::string_view message, std::size_t maxFrameBytes) {
    if (maxFrameBytes < 4 || message.size() <= maxFrameBytes) return {std::string(message)};
    // The count must fit its six digits; a character is at most 4 bytes.
    const std::size_t fewest = message.size() / 999999 + 4;
    // Backing up takes at most 3 bytes from a piece of valid UTF-8. For 10,000,000 bytes the
    // minimum is 10 + 4 = 14, so pieces of at least 11 bytes give at most 909,091.
    if (maxFrameBytes < fewest) maxFrameBytes = fewest;
    std::vector<std::string> frames{std::string()};
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = start + maxFrameBytes;
        if (end >= message.size()) {
            end = message.size();
        } else {
            while (end > start && isContinuation(message[end])) --end;
        }
        frames.emplace_back(message.substr(start, end - start));
        start = end;
    }
    // Fills the slot reserved at the start: "abcé" with a limit of 4 gives "2", "abc", "é", since
    // é takes two bytes.
    frames.front() = std::to_string(frames.size() - 1);
    return frames;
}

}  // namespace cloud
