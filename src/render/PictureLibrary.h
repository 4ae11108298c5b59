// PictureLibrary: the game's pictures as textures, found by name.
//
// The art folder holds <group>/<name>.png; templates name a picture by its
// file name alone, which is unique across groups. The folder is indexed once
// at construction; a texture is loaded on first use and kept. A name with
// no file, or a file that does not decode, is logged once and answers null
// (the image is then not drawn). Textures belong to one SDL_Renderer.
// Called by SceneRenderer; main thread.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "render/SdlHandles.h"

namespace render {

class PictureLibrary {
public:
    PictureLibrary(SDL_Renderer& renderer, const std::filesystem::path& artFolder);

    // The picture `name`, or null (see the header).
    SDL_Texture* Get(const std::string& name);
    [[nodiscard]] std::size_t IndexedCount() const { return _paths.size(); }

private:
    SDL_Renderer& _renderer;
    std::map<std::string, std::filesystem::path, std::less<>> _paths;
    std::map<std::string, TexturePtr, std::less<>> _textures;
    std::set<std::string, std::less<>> _reported;
};

}  // namespace render
