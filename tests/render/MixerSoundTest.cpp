// The mixer back end on SDL's dummy audio device: the game's sounds play
// without complaint, unknown names are reported once and stay silent.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "render/MixerSoundBackend.h"
#include "support/TestPaths.h"

namespace render_test {
namespace {

TEST(MixerSoundTest, PlaysKnownSoundsAndReportsUnknownOnesOnce) {
    UseDummyDrivers();
    // SDL_Init(0) starts no subsystem, so the audio device has to be brought up by Open() itself.
    ASSERT_EQ(SDL_Init(0), 0);
    std::vector<std::string> warnings;
    // Collects everything above the plain Log level. Ordinary messages are dropped, so the counts
    // below see only complaints.
    engine::LogSubscription logs([&](engine::LogLevel level, std::string_view text) {
        if (level != engine::LogLevel::Log) warnings.emplace_back(text);
    });
    {
        auto backend = render::MixerSoundBackend::Open((testsupport::BinaryDir() / "assets" / "sounds").string());
        ASSERT_NE(backend, nullptr);
        engine::SoundManager::SetBackend(backend);
        engine::SoundManager::PlayEffect("ClickDefault_1");
        engine::SoundManager::PlayMusic("MobileScene");
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        engine::SoundManager::PlayEffect("NoSuchSound");
        engine::SoundManager::PlayEffect("NoSuchSound");
        // Joined to the sounds folder, this name would lead back to a sound that exists. It must
        // still count as unknown, because names are not paths.
        engine::SoundManager::PlayEffect("../sounds/ClickDefault_1");
        // Three calls give two warnings: one for NoSuchSound, whose repeat is silent, and one for
        // the name with the path in it.
        EXPECT_EQ(warnings.size(), 2u);
        EXPECT_NE(warnings.at(0).find("NoSuchSound"), std::string::npos);
        // The manager lets go of the back end first, and the local variable ends with the block,
        // both before SDL_Quit().
        engine::SoundManager::SetBackend(nullptr);
        engine::SoundManager::Reset();
    }
    SDL_Quit();
}

TEST(MixerSoundTest, WithoutAnAudioDeviceTheGameGoesOnSilentlyWithOneLine) {
    UseDummyDrivers();
    // The last argument 1 overwrites the value that UseDummyDrivers() has just set.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(SDL_Init(0), 0);
    std::vector<std::string> lines;
    engine::LogSubscription logs([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    EXPECT_EQ(render::MixerSoundBackend::Open((testsupport::BinaryDir() / "assets" / "sounds").string()), nullptr);
    EXPECT_EQ(lines.size(), 1u);
    engine::SoundManager::PlayEffect("ClickDefault_1");
    // The effect is recorded by name even though no back end is there to play it.
    EXPECT_EQ(engine::SoundManager::PlayedEffectNames(), std::vector<std::string>{"ClickDefault_1"});
    engine::SoundManager::Reset();
    SDL_Quit();
    // The environment outlives this test, so the dummy audio driver is put back for those that run
    // after it in the same process.
    UseDummyDrivers();
}

}  // namespace
}  // namespace render_test
