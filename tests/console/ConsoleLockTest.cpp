// The console's unlock code: typed within 6 s while cheat input is allowed.
#include "console/ConsoleLock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/ConsoleSettings.h"

namespace {

using console::ConsoleLock;

struct Typing {
    const char* name;
    std::vector<int> digits;
    // The lock is ticked only during this pause, so it is the whole time between the first digit
    // and the last.
    float pauseBeforeLast;  // seconds of frames before the last digit
    bool allowed;
    bool unlocked;
};

class Unlock : public testing::TestWithParam<Typing> {};

TEST_P(Unlock, ByTheCodeInTime) {
    const Typing& t = GetParam();
    ConsoleLock lock("4815");
    lock.SetActivateForCheat([&t] { return t.allowed; });
    for (std::size_t i = 0; i < t.digits.size(); ++i) {
        // Time passes in steps of 0.1 s. The pauses of 5.5 and 6.2 s keep clear of the 6 s limit,
        // so rounding in the float sum cannot change the result.
        if (i + 1 == t.digits.size())
            for (float s = 0; s < t.pauseBeforeLast; s += 0.1f) lock.Tick(0.1f);
        lock.SetText(t.digits[i]);
    }
    EXPECT_EQ(lock.isActivateConsole, t.unlocked);
}

// In the overflow case the fifth 9 exceeds the four-digit code and is cleared with the rest, so
// 4815 then starts on an empty buffer. With 9, 4, 8, 1, 5 the clearing takes the final 5 as well.
INSTANTIATE_TEST_SUITE_P(
    Console, Unlock,
    testing::Values(Typing{"InTime", {4, 8, 1, 5}, 5.5f, true, true},
                    Typing{"PauseLongerThanSixSeconds", {4, 8, 1, 5}, 6.2f, true, false},
                    Typing{"SettingsClosed", {4, 8, 1, 5}, 0, false, false},
                    Typing{"WrongCodeOfTheRightLength", {4, 8, 1, 6}, 0, true, false},
                    // a wrong digit only clears once the buffer is longer than the code
                    Typing{"WrongThenRightOverflowsFirst", {9, 4, 8, 1, 5}, 0, true, false},
                    Typing{"OverflowThenCode", {9, 9, 9, 9, 9, 4, 8, 1, 5}, 0, true, true}),
    [](const testing::TestParamInfo<Typing>& info) { return info.param.name; });

TEST(ConsoleLockTest, ATimedOutEntryStartsAfreshAndCloseLocksAgain) {
    ConsoleLock lock("12");
    lock.SetActivateForCheat([] { return true; });
    lock.SetText(1);
    // 61 ticks of 0.1 s make 6.1 s, just past the limit.
    for (int i = 0; i < 61; ++i) lock.Tick(0.1f);
    EXPECT_TRUE(lock.pass.empty());
    EXPECT_FALSE(lock.activateCheat);
    lock.SetText(1);
    lock.SetText(2);
    ASSERT_TRUE(lock.isActivateConsole);
    lock.CloseConsole();
    EXPECT_FALSE(lock.isActivateConsole);
}

// A code with a non-digit and text that is not JSON both give an empty password. A log limit of 0
// falls back to 100.
TEST(ConsoleSettingsTest, TheCodeIsDigitsFromTheSetting) {
    EXPECT_EQ(console::ConsoleSettings::Parse(R"({"password":"2468","maxLogEntries":50})").password, "2468");
    EXPECT_EQ(console::ConsoleSettings::Parse(R"({"password":"2468","maxLogEntries":50})").maxLogEntries, 50);
    EXPECT_TRUE(console::ConsoleSettings::Parse(R"({"password":"12a"})").password.empty());
    EXPECT_TRUE(console::ConsoleSettings::Parse("not json").password.empty());
    EXPECT_EQ(console::ConsoleSettings::Parse(R"({"maxLogEntries":0})").maxLogEntries, 100);
}

}  // namespace
