// MixerSoundBackend: plays the sound manager's effects and music sets with
// SDL2_mixer.
//
// Effects are <sounds>/<name>.ogg (or .wav), loaded on first use and kept;
// a music set is <sounds>/<set>.ogg, looped. A missing or broken file is
// logged once by name and stays silent. Pitch is not supported by the
// mixer and is ignored. Up to kChannels effects sound at once; a further
// one replaces the oldest. Open answers null (with one log line) when the
// audio device cannot be opened: the game then goes on silently.
// Installed by GameWindow with SoundManager::SetBackend; calls may come
// from any thread (the cache is locked; the mixer locks itself).
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/SoundBackend.h"
#include "render/SdlHandles.h"

namespace render {

class MixerSoundBackend final : public engine::SoundBackend {
public:
    // Effects that can sound at once; a further one replaces the oldest.
    static constexpr int kChannels = 24;

    static std::shared_ptr<MixerSoundBackend> Open(const std::filesystem::path& soundFolder);
    ~MixerSoundBackend() override;
    MixerSoundBackend(const MixerSoundBackend&) = delete;
    MixerSoundBackend& operator=(const MixerSoundBackend&) = delete;

    void PlayEffect(std::string_view name, float volume, float pitch) override;
    void PlayMusic(std::string_view set, bool muted) override;
    void StopMusic() override;
    void SetMusicMuted(bool muted, std::string_view set) override;

private:
    explicit MixerSoundBackend(std::filesystem::path folder) : _folder(std::move(folder)) {}
    [[nodiscard]] std::filesystem::path FileOf(std::string_view name) const;
    void StartMusic(std::string_view set);

    std::filesystem::path _folder;
    std::mutex _mutex;
    std::map<std::string, ChunkPtr, std::less<>> _effects;
    std::set<std::string, std::less<>> _reported;
    MusicPtr _music;
    std::string _musicSet;
};

}  // namespace render
