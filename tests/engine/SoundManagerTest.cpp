/*
 * Checks that the sound manager records what it was asked to play, together with the mute switch
 * at that moment. The test mixes effects and music with changes of the switches, then compares the
 * whole record in order. The manager's state is static, so Reset comes first and is itself checked
 * at the end.
 */
#include "engine/SoundManager.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundManager, RecordsRequestsWithTheirMuteSwitch) {
    engine::SoundManager::Reset();
    engine::SoundManager::PlayEffect("ClickDefault_1");
    engine::SoundManager::SetEffectsMuted(true);
    engine::SoundManager::PlayEffect("Quiz");
    engine::SoundManager::PlayEffect("   ");  // blank: nothing
    engine::SoundManager::PlayMusic("MobileScene");
    engine::SoundManager::MuteAll(true);
    engine::SoundManager::PlayMusic("QuizScene");

    // The third value is the mute switch when the request was made, so later switching doesn't
    // rewrite older entries.
    const std::vector<engine::PlayedSound> expected{
        {engine::SoundKind::Effect, "ClickDefault_1", false, 1.0f, 1.0f},
        {engine::SoundKind::Effect, "Quiz", true, 1.0f, 1.0f},
        {engine::SoundKind::Music, "MobileScene", false, 1.0f, 1.0f},
        {engine::SoundKind::Music, "QuizScene", true, 1.0f, 1.0f},
    };
    EXPECT_EQ(engine::SoundManager::Played(), expected);
    // Muted music still becomes the current set.
    EXPECT_EQ(engine::SoundManager::CurrentMusic(), "QuizScene");
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), (std::vector<std::string>{"ClickDefault_1", "Quiz"}));
    engine::SoundManager::Reset();
    EXPECT_TRUE(engine::SoundManager::Played().empty());
    EXPECT_FALSE(engine::SoundManager::IsMusicMuted());
    EXPECT_FALSE(engine::SoundManager::IsEffectsMuted());
}

}  // namespace
