/*
 * Keeps the record of sound requests, the current music set and the two mute switches in one
 * mutex-guarded state for the whole process. Requests that concern the back end change the state
 * and copy the back end pointer under the lock, then call it once the lock is released. Without a
 * back end only the state changes.
 */
#include "engine/SoundManager.h"

#include <mutex>

#include "engine/SoundBackend.h"


namespace engine {
namespace {

struct SoundState {
    std::mutex mutex;
    std::vector<PlayedSound> played;
    std::string music;
    bool musicMuted = false;
    bool effectsMuted = false;
    std::shared_ptr<SoundBackend> backend;
};

// Built on first use; the language makes that initialization thread-safe, so no start-up call is
// needed.
SoundState& TheState() {
    static SoundState state;
    return state;
}

// True for empty text as well as for text made only of spaces, tabs and line breaks.
bool Blank(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

}  // namespace

void SoundManager::PlayEffect(std::string_view name, float volume, float pitch) {
    if (Blank(name)) return;
    SoundState& s = TheState();
    // Stays null when effects are muted, so the request is recorded but not passed on. The
    // shared_ptr copy keeps the back end alive during the call even if SetBackend replaces it
    // meanwhile.
    std::shared_ptr<SoundBackend> backend;
    {
        std::lock_guard lock(s.mutex);
        s.played.push_back({SoundKind::Effect, std::string(name), s.effectsMuted, volume, pitch});
        if (!s.effectsMuted) backend = s.backend;
    }
    // Called after the lock is released because the mutex is not recursive: a back end that asks
    // the manager for its state would otherwise lock it twice.
    if (backend) backend->PlayEffect(name, volume, pitch);
}

// Unlike a muted effect, muted music still reaches the back end, with the flag, so the set can
// become audible when the switch changes.
void SoundManager::PlayMusic(std::string_view set) {
    SoundState& s = TheState();
    std::shared_ptr<SoundBackend> backend;
    bool muted = false;
    {
        std::lock_guard lock(s.mutex);
        s.music = std::string(set);
        s.played.push_back({SoundKind::Music, s.music, s.musicMuted, 1.0f, 1.0f});
        backend = s.backend;
        muted = s.musicMuted;
    }
    if (backend) backend->PlayMusic(set, muted);
}

// Stopping adds no entry to the record.
void SoundManager::StopMusic() {
    SoundState& s = TheState();
    std::shared_ptr<SoundBackend> backend;
    {
        std::lock_guard lock(s.mutex);
        s.music.clear();
        backend = s.backend;
    }
    if (backend) backend->StopMusic();
}

std::string SoundManager::CurrentMusic() {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.music;
}

void SoundManager::SetMusicMuted(bool muted) {
    SoundState& s = TheState();
    std::shared_ptr<SoundBackend> backend;
    // Copied under the lock, so the back end gets the set that was current when the switch
    // changed.
    std::string music;
    {
        std::lock_guard lock(s.mutex);
        s.musicMuted = muted;
        backend = s.backend;
        music = s.music;
    }
    if (backend) backend->SetMusicMuted(muted, music);
}

// The back end is not told: PlayEffect reads this switch for each later request.
void SoundManager::SetEffectsMuted(bool muted) {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    s.effectsMuted = muted;
}

// Each setter takes the lock itself, so this must not hold it. Another thread may see one switch
// changed before the other.
void SoundManager::MuteAll(bool muted) {
    SetEffectsMuted(muted);
    SetMusicMuted(muted);
}

bool SoundManager::IsMusicMuted() {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.musicMuted;
}

bool SoundManager::IsEffectsMuted() {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.effectsMuted;
}

// Returns a copy, which later requests do not change.
std::vector<PlayedSound> SoundManager::Played() {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    return s.played;
}

std::vector<std::string> SoundManager::PlayedEffectNames() {
    std::vector<std::string> names;
    for (const PlayedSound& sound : Played())
        if (sound.kind == SoundKind::Effect) names.push_back(sound.name);
    return names;
}

void SoundManager::ClearRecord() {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    s.played.clear();
}

// The installed back end stays in place and is not told about the change.
void SoundManager::Reset() {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    s.played.clear();
    s.music.clear();
    s.musicMuted = false;
    s.effectsMuted = false;
}

void SoundManager::SetBackend(std::shared_ptr<SoundBackend> backend) {
    SoundState& s = TheState();
    std::lock_guard lock(s.mutex);
    s.backend = std::move(backend);
}

}  // namespace engine
