/*
 * Turns picture names into textures in two stages: the constructor maps file names to paths
 * without decoding, and Get decodes a picture when it is first asked for. Get tries the loaded
 * textures, then the names known to fail, then the indexed paths and last the kept pictures, so
 * repeated requests cost no disk access.
 */
#include "render/PictureLibrary.h"

#include <SDL_image.h>

#include <system_error>

#include "engine/Application.h"
#include "engine/Log.h"

namespace render {

PictureLibrary::PictureLibrary(SDL_Renderer& renderer, const std::filesystem::path& artFolder) : _renderer(renderer) {
    std::error_code ec;
    if (!std::filesystem::is_directory(artFolder, ec)) {
        engine::Log::Warning("PictureLibrary: art folder " + artFolder.string() +
                             " is missing (build the target quizmap_art); pictures are not drawn");
        return;
    }
    // The error code keeps the walk from throwing. An error ends it early, and the pictures
    // indexed so far stay usable.
    for (auto it = std::filesystem::recursive_directory_iterator(artFolder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".png") continue;
        const std::string name = path.stem().string();
        // emplace leaves an existing entry alone, so the first path found wins. Directory order is
        // unspecified, so which one that is can differ between machines.
        if (!_paths.emplace(name, path).second)
            engine::Log::Warning("PictureLibrary: picture name '" + name + "' is used twice; keeping " +
                                 _paths[name].string());
    }
    if (ec) engine::Log::Error("PictureLibrary: cannot list " + artFolder.string() + ": " + ec.message());
}

namespace {

bool Opaque(SDL_Surface& surface) {
    if (!SDL_ISPIXELFORMAT_ALPHA(surface.format->format)) return true;
    SurfacePtr argb(SDL_ConvertSurfaceFormat(&surface, SDL_PIXELFORMAT_ARGB8888, 0));
    // When the conversion fails, false is the careful answer: blending an opaque picture costs
    // time but draws it correctly.
    if (!argb) return false;
    for (int y = 0; y < argb->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        // In ARGB8888 the alpha is the top byte: 0x80FFFFFF >> 24 gives 0x80, so one such pixel
        // ends the search.
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

}  // namespace

PictureLibrary::Picture PictureLibrary::Get(const std::string& name) {
    if (auto it = _textures.find(name); it != _textures.end()) return {it->second.texture.get(), it->second.opaque};
    if (_reported.contains(name)) return {};
    auto path = _paths.find(name);
    if (path == _paths.end()) {
        // A picture kept at run time (a profile picture), found once.
        std::error_code ec;
        const std::filesystem::path kept = engine::Application::KeptPicturesPath() / (name + ".png");
        // Storing the path lets the common code below load it, and also raises IndexedCount.
        if (name.find('/') == std::string::npos && std::filesystem::is_regular_file(kept, ec))
            path = _paths.emplace(name, kept).first;
    }
    if (path == _paths.end()) {
        engine::Log::Warning("PictureLibrary: no picture named '" + name + "'");
        _reported.insert(name);
        return {};
    }
    SurfacePtr surface(IMG_Load(path->second.string().c_str()));
    // A null surface skips this step, which is how the message below knows whether SDL or the
    // image library failed.
    TexturePtr texture(surface ? SDL_CreateTextureFromSurface(&_renderer, surface.get()) : nullptr);
    if (!texture) {
        engine::Log::Error("PictureLibrary: cannot load " + path->second.string() + ": " +
                           (surface ? SDL_GetError() : IMG_GetError()));
        _reported.insert(name);
        return {};
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    // The entry is made only after a successful load, so the cache holds no null textures. Callers
    // borrow the pointer, which the library keeps owning.
    Loaded& loaded = _textures[name];
    loaded.texture = std::move(texture);
    loaded.opaque = Opaque(*surface);
    return {loaded.texture.get(), loaded.opaque};
}

}  // namespace render
