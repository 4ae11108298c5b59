// The sound manager: named sound effects, music sets and the two mute
// switches (music, effects).
//
// Process-wide service called from the main thread by every screen (button
// clicks play "ClickDefault_1", states play their authored sound, the scene
// flow switches music sets such as "MobileScene"). Headless for now: every
// request is recorded, with whether it was muted, so tests can assert what
// played. An audio back end (SoundBackend) installed with SetBackend hears
// the audible requests; nothing here depends on one. Safe to call from any
// thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SoundBackend;

enum class SoundKind { Effect, Music };

struct PlayedSound {
    SoundKind kind = SoundKind::Effect;
    std::string name;
    bool muted = false;          // the matching switch was on: not audible
    float volume = 1.0f;
    float pitch = 1.0f;

    friend bool operator==(const PlayedSound&, const PlayedSound&) = default;
};

class SoundManager {
public:
    // Plays a named sound effect once. A blank name plays nothing.
    static void PlayEffect(std::string_view name, float volume = 1.0f, float pitch = 1.0f);
    // Starts a music set (looping) in place of the current one.
    static void PlayMusic(std::string_view set);
    static void StopMusic();
    // The music set last started; empty when none plays.
    static std::string CurrentMusic();

    static void SetMusicMuted(bool muted);
    static void SetEffectsMuted(bool muted);
    // Both switches at once.
    static void MuteAll(bool muted);
    static bool IsMusicMuted();
    static bool IsEffectsMuted();

    // Every request since the last ClearRecord, oldest first.
    static std::vector<PlayedSound> Played();
    // Names of the effects requested, muted ones included, oldest first.
    static std::vector<std::string> PlayedEffectNames();
    static void ClearRecord();
    // Tests: clears the record, stops music, unmutes both switches.
    static void Reset();
    // Installs (or with null removes) the audio back end.
    static void SetBackend(std::shared_ptr<SoundBackend> backend);
};

}  // namespace engine
