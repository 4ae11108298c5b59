#include "render/PictureLibrary.h"

#include <SDL_image.h>

#include <system_error>

#include "engine/Log.h"

namespace render {

PictureLibrary::PictureLibrary(SDL_Renderer& renderer, const std::filesystem::path& artFolder) : _renderer(renderer) {
    std::error_code ec;
    if (!std::filesystem::is_directory(artFolder, ec)) {
        engine::Log::Warning("PictureLibrary: art folder " + artFolder.string() +
                             " is missing (build the target quizmap_art); pictures are not drawn");
        return;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(artFolder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".png") continue;
        const std::string name = path.stem().string();
        if (!_paths.emplace(name, path).second)
            engine::Log::Warning("PictureLibrary: picture name '" + name + "' is used twice; keeping " +
                                 _paths[name].string());
    }
    if (ec) engine::Log::Error("PictureLibrary: cannot list " + artFolder.string() + ": " + ec.message());
}

SDL_Texture* PictureLibrary::Get(const std::string& name) {
    if (auto it = _textures.find(name); it != _textures.end()) return it->second.get();
    if (_reported.contains(name)) return nullptr;
    const auto path = _paths.find(name);
    if (path == _paths.end()) {
        engine::Log::Warning("PictureLibrary: no picture named '" + name + "'");
        _reported.insert(name);
        return nullptr;
    }
    TexturePtr texture(IMG_LoadTexture(&_renderer, path->second.string().c_str()));
    if (!texture) {
        engine::Log::Error("PictureLibrary: cannot load " + path->second.string() + ": " + IMG_GetError());
        _reported.insert(name);
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    SDL_Texture* raw = texture.get();
    _textures.emplace(name, std::move(texture));
    return raw;
}

}  // namespace render
