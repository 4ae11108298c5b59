// SoundBackend: where the sound manager's requests become audible.
//
// The sound manager records every request and, when a back end is
// installed (SoundManager::SetBackend), also passes the audible ones on:
// effects that are not muted, music starts and stops, and the music mute
// switch. A front end (the SDL window's mixer) implements it; the engine and
// the game never depend on one, and without a back end the game is silent.
// Calls arrive on the caller's thread, outside the manager's lock, so a back
// end may ask the manager for its state.
#pragma once
#include <string_view>

namespace engine {

class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // A named effect, once (already filtered by the effects switch).
    virtual void PlayEffect(std::string_view name, float volume, float pitch) = 0;
    // A music set starts looping in place of the current one; `muted` says
    // whether the music switch is on (the set is kept but not heard).
    virtual void PlayMusic(std::string_view set, bool muted) = 0;
    virtual void StopMusic() = 0;
    // The music switch changed while `set` (maybe empty) is current.
    virtual void SetMusicMuted(bool muted, std::string_view set) = 0;
};

}  // namespace engine
