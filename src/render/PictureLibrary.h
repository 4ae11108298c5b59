// PictureLibrary: the game's pictures as textures, found by name.
//
// The art folder holds <group>/<name>.png; templates name a picture by its
// file name alone, which is unique across groups. The folder is indexed once
// at construction; a name the art lacks is looked for once among the
// pictures kept at run time (Application::KeptPicturesPath: profile
// pictures). A texture is loaded on first use and kept. A name with
// no file, or a file that does not decode, is logged once and answers null
// (the image is then not drawn). Pictures without transparent pixels are
// marked opaque, so that they can be copied without blending (the software
// renderer's costliest step for a full-screen background). Textures belong to one SDL_Renderer.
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

    struct Picture {
        SDL_Texture* texture = nullptr;   // null: not drawn
        bool opaque = false;              // no pixel is transparent
    };

    // The picture `name`, or a null texture (see the header).
    Picture Get(const std::string& name);
    [[nodiscard]] std::size_t IndexedCount() const { return _paths.size(); }

private:
    SDL_Renderer& _renderer;
    std::map<std::string, std::filesystem::path, std::less<>> _paths;
    struct Loaded {
        TexturePtr texture;
        bool opaque = false;
    };
    std::map<std::string, Loaded, std::less<>> _textures;
    std::set<std::string, std::less<>> _reported;
};

}  // namespace render
