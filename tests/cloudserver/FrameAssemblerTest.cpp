// Count frames, keepalives and message pieces, including hostile sequences.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cloud/common/FrameAssembler.h"

namespace {

using cloud::FrameAssembler;
using Result = FrameAssembler::Result;

// Feeds frames one at a time to an assembler that remembers, between calls, how many pieces are
// still due. When nothing is due, a number announces that many pieces and other text is a whole
// message; while pieces are due, even digits are content. The tests cover joining, the size limit,
// split() as the inverse of feed(), and random input.
TEST(FrameAssembler, AssemblesCountedPieces) {
    FrameAssembler assembler(1 << 20);
    std::string message;
    EXPECT_EQ(assembler.feed("0", message, nullptr), Result::Keepalive);
    EXPECT_EQ(assembler.feed("3", message, nullptr), Result::Pending);
    EXPECT_EQ(assembler.feed(R"({"t":"d",)", message, nullptr), Result::Pending);
    EXPECT_EQ(assembler.feed("12", message, nullptr), Result::Pending);  // a piece, not a count
    EXPECT_EQ(assembler.feed("}", message, nullptr), Result::Message);
    EXPECT_EQ(message, R"({"t":"d",12})");
    EXPECT_EQ(assembler.feed(R"({"a":1})", message, nullptr), Result::Message);
    EXPECT_EQ(message, R"({"a":1})");
}

TEST(FrameAssembler, RejectsOversizedMessages) {
    FrameAssembler assembler(10);
    std::string message;
    std::string error;
    EXPECT_EQ(assembler.feed(std::string(11, 'x'), message, &error), Result::Error);
    EXPECT_EQ(assembler.feed("2", message, nullptr), Result::Pending);
    EXPECT_EQ(assembler.feed("123456", message, nullptr), Result::Pending);
    // Each piece fits the limit of 10, but 6 + 6 = 12 does not, so the limit applies to the joined
    // message.
    EXPECT_EQ(assembler.feed("123456", message, &error), Result::Error);
    EXPECT_EQ(assembler.feed("ok", message, nullptr), Result::Message);  // reset after the error
}

TEST(FrameAssembler, SplitRoundTripsWithoutCuttingCharacters) {
    std::string text;
    // Characters of 4, 1 and 2 bytes repeat every 7 bytes. A plain cut at 101 would fall inside
    // the 4-byte character that starts at byte 98, so split() has to end that piece earlier.
    for (int i = 0; i < 3000; ++i) text += (i % 3 == 0) ? "\xF0\x9F\x98\x80" : (i % 3 == 1 ? "a" : "\xC3\xA9");
    const auto frames = FrameAssembler::split(text, 101);
    ASSERT_GT(frames.size(), 2u);
    EXPECT_EQ(frames.front(), std::to_string(frames.size() - 1));
    FrameAssembler assembler(1 << 20);
    std::string message;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_LE(frames[i].size(), 101u);
        if (i > 0) {
            // UTF-8 continuation bytes look like 10xxxxxx; a piece starting with one would mean a
            // character was cut.
            EXPECT_NE(static_cast<unsigned char>(frames[i][0]) & 0xC0, 0x80) << i;
        }
        const Result r = assembler.feed(frames[i], message, nullptr);
        EXPECT_EQ(r, i + 1 == frames.size() ? Result::Message : Result::Pending);
    }
    EXPECT_EQ(message, text);
    EXPECT_EQ(FrameAssembler::split("short", 101).size(), 1u);
}

TEST(FrameAssembler, RandomFramesNeverBreakIt) {
    std::mt19937 rng(7);
    // One assembler takes the whole run, so counts and errors left by earlier frames affect later
    // ones. The fixed seed makes a failure repeatable.
    FrameAssembler assembler(4096);
    std::string message;
    for (int i = 0; i < 20000; ++i) {
        std::string frame(rng() % 12, '\0');
        for (auto& c : frame) c = "0123456789{}\"x"[rng() % 14];
        const Result r = assembler.feed(frame, message, nullptr);
        if (r == Result::Message) {
            EXPECT_LE(message.size(), 4096u);
        }
    }
}

}  // namespace
