// The sound manager passes what is audible to an installed back end: muted
// effects and blank names never reach it, music follows its switch.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/SoundBackend.h"
#include "engine/SoundManager.h"

namespace {

// Turns each call into one line of text, so a single comparison checks which calls arrived, their
// arguments and their order.
class RecordingBackend final : public engine::SoundBackend {
public:
    // The two numbers are dropped, so these tests say nothing about them.
    void PlayEffect(std::string_view name, float, float) override { calls.push_back("effect " + std::string(name)); }
    void PlayMusic(std::string_view set, bool muted) override {
        calls.push_back("music " + std::string(set) + (muted ? " muted" : ""));
    }
    void StopMusic() override { calls.emplace_back("stop"); }
    // The switch comes first and the set second, the reverse of PlayMusic.
    void SetMusicMuted(bool muted, std::string_view set) override {
        calls.push_back(std::string(muted ? "mute " : "unmute ") + std::string(set));
    }
    std::vector<std::string> calls;
};

class SoundBackendTest : public testing::Test {
protected:
    // The manager's state is static and shared by the whole test program, so it is reset before
    // each test as well as after it.
    void SetUp() override {
        engine::SoundManager::Reset();
        engine::SoundManager::SetBackend(backend);
    }
    void TearDown() override {
        // Uninstalls the back end, so later tests in the same process don't go on feeding this
        // recorder.
        engine::SoundManager::SetBackend(nullptr);
        engine::SoundManager::Reset();
    }
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>();
};

TEST_F(SoundBackendTest, OnlyAudibleRequestsReachTheBackEnd) {
    engine::SoundManager::PlayEffect("ClickDefault_1");
    engine::SoundManager::PlayEffect("  ");
    engine::SoundManager::SetEffectsMuted(true);
    engine::SoundManager::PlayEffect("QuizBank_1");
    engine::SoundManager::PlayMusic("MobileScene");
    engine::SoundManager::SetMusicMuted(true);
    engine::SoundManager::PlayMusic("Quiz");
    // Lifts both mutes, yet the back end hears of the music only, as "unmute Quiz": effects are
    // filtered before they reach it.
    engine::SoundManager::MuteAll(false);
    engine::SoundManager::StopMusic();
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"effect ClickDefault_1", "music MobileScene", "mute MobileScene",
                                                         "music Quiz muted", "unmute Quiz", "stop"}));
    // The record and the back end differ on purpose. "QuizBank_1" was muted and so is recorded but
    // not played, while the blank name is in neither.
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"ClickDefault_1", "QuizBank_1"}))
        << "the record keeps muted requests as before";
}

TEST_F(SoundBackendTest, WithoutABackEndRequestsAreOnlyRecorded) {
    // Removes the back end that SetUp installed. The fixture still holds it, so its empty list can
    // be checked.
    engine::SoundManager::SetBackend(nullptr);
    engine::SoundManager::PlayEffect("ClickDefault_1");
    EXPECT_TRUE(backend->calls.empty());
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), std::vector<std::string>{"ClickDefault_1"});
}

}  // namespace
