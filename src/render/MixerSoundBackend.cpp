/*
 * Keeps loaded effects and one music track, and maps the engine's requests onto SDL2_mixer. An
 * effect goes from its name through FileOf to a cached chunk and then to a channel. Music changes
 * go through StartMusic, which expects its caller to hold _mutex; that mutex is not recursive, so
 * StartMusic must not lock it again. Effects and music share _reported, the names already logged
 * as failed.
 */
#include "render/MixerSoundBackend.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/Log.h"

namespace render {

std::shared_ptr<MixerSoundBackend> MixerSoundBackend::Open(const std::filesystem::path& soundFolder) {
    // GameWindow starts only video and events, so audio is started here. A buffer of 1024 sample
    // frames at 44100 Hz holds about 23 ms of sound.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        engine::Log::Warning(std::string("MixerSoundBackend: no audio device (") + Mix_GetError() +
                             "); the game plays silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG);
    // A match plays many short effects at once (five seats answering, the
    // bank, emojis): more channels than the mixer's default eight.
    Mix_AllocateChannels(kChannels);
    return std::shared_ptr<MixerSoundBackend>(new MixerSoundBackend(soundFolder));
}

// Playback stops before the sounds are freed, and they are freed before the device closes, as the
// mixer requires.
MixerSoundBackend::~MixerSoundBackend() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    _music.reset();
    _effects.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Ogg wins when both files exist, and an empty path means neither does. The error code makes a
// failed check answer false instead of throwing.
std::filesystem::path MixerSoundBackend::FileOf(std::string_view name) const {
    std::error_code ec;
    for (const char* extension : {".ogg", ".wav"}) {
        std::filesystem::path path = _folder / (std::string(name) + extension);
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
}

void MixerSoundBackend::PlayEffect(std::string_view name, float volume, float /*pitch*/) {
    std::lock_guard lock(_mutex);
    auto it = _effects.find(name);
    if (it == _effects.end()) {
        // A failed name is not tried again while this backend lives, even if its file appears
        // later.
        if (_reported.contains(name)) return;
        const std::filesystem::path path = name.find('/') == std::string_view::npos ? FileOf(name) : std::filesystem::path();
        ChunkPtr chunk(path.empty() ? nullptr : Mix_LoadWAV(path.string().c_str()));
        if (!chunk) {
            engine::Log::Warning("MixerSoundBackend: no sound effect '" + std::string(name) + "' in " + _folder.string() +
                                 (path.empty() ? std::string() : std::string(": ") + Mix_GetError()));
            _reported.emplace(name);
            return;
        }
        it = _effects.emplace(std::string(name), std::move(chunk)).first;
    }
    // A volume of 0.5 becomes 64 of 128, and 1.7 is clamped to 128. The volume belongs to the
    // chunk, so copies of this effect that are still sounding change too.
    Mix_VolumeChunk(it->second.get(), static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    int channel = Mix_PlayChannel(-1, it->second.get(), 0);
    if (channel < 0) {
        // Every channel busy: the newest effect replaces the oldest one.
        const int oldest = Mix_GroupOldest(-1);
        // Mix_GroupOldest answers -1 when no channel is playing; the failure then had another
        // cause and is logged below.
        if (oldest >= 0) {
            Mix_HaltChannel(oldest);
            channel = Mix_PlayChannel(oldest, it->second.get(), 0);
        }
    }
    if (channel < 0)
        engine::Log::Warning("MixerSoundBackend: effect '" + std::string(name) + "' not played: " + Mix_GetError());
}

void MixerSoundBackend::StartMusic(std::string_view set) {
    Mix_HaltMusic();
    _music.reset();
    // Stored before loading, so the name is remembered even when the file turns out to be missing.
    _musicSet = std::string(set);
    if (set.empty()) return;
    const std::filesystem::path path = set.find('/') == std::string_view::npos ? FileOf(set) : std::filesystem::path();
    _music.reset(path.empty() ? nullptr : Mix_LoadMUS(path.string().c_str()));
    if (!_music) {
        // Unlike an effect, a failed set is looked for again on each call; only the log line is
        // limited to one.
        if (_reported.emplace(std::string(set)).second)
            engine::Log::Warning("MixerSoundBackend: no music set '" + std::string(set) + "' in " + _folder.string());
        return;
    }
    if (Mix_PlayMusic(_music.get(), -1) != 0)
        engine::Log::Warning("MixerSoundBackend: music '" + std::string(set) + "' not played: " + Mix_GetError());
}

void MixerSoundBackend::PlayMusic(std::string_view set, bool muted) {
    std::lock_guard lock(_mutex);
    StartMusic(set);
    // A muted track is started and then paused, so that SetMusicMuted can resume it without
    // loading it again.
    if (muted) Mix_PauseMusic();
}

void MixerSoundBackend::StopMusic() {
    std::lock_guard lock(_mutex);
    StartMusic("");
}

void MixerSoundBackend::SetMusicMuted(bool muted, std::string_view set) {
    std::lock_guard lock(_mutex);
    if (muted) {
        Mix_PauseMusic();
        return;
    }
    // Unmuting with the same set continues where the pause left it; another set starts from its
    // beginning.
    if (set != _musicSet) StartMusic(set);
    Mix_ResumeMusic();
}

}  // namespace render
