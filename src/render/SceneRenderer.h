// SceneRenderer: draws the user interface of the loaded scenes into an
// SDL_Renderer and remembers where the buttons were drawn.
//
// Every active object is drawn in hierarchy order (the active scene's roots,
// then the persistent scene's, depth first, children in order), so later
// objects cover earlier ones; a window (an object with a UIWindow) is drawn
// only while it is open, that is while its first child is active. What is
// drawn per object, from its RectTransform (position, size, the scale and
// slide of running clips) and its opacity (fades multiply down the tree):
//   Image      its picture stretched over the rectangle and tinted by its
//              colour, or the plain colour, with rounded corners when it
//              has a radius; a progress bar's fill picture is cut to the
//              bar's value instead of squeezed
//   TextLabel  its text, laid out at physical resolution (TextCache)
//   ScrollView clips what lies below it to its rectangle
// Nothing in the scene is changed: the renderer only reads it.
//
// Hit testing: ButtonAt answers the button under a pixel of the last drawn
// frame: the topmost drawn image or button there decides; a live,
// interactable button (the object's own or its nearest ancestor's) gets the
// press, anything else drawn on top swallows it. Fully transparent images
// do not catch presses. Main thread.
#pragma once
#include <filesystem>
#include <vector>

#include "engine/Button.h"
#include "engine/ScrollView.h"
#include "engine/Ref.h"
#include "render/FontSet.h"
#include "render/PictureLibrary.h"
#include "render/TextCache.h"
#include "render/Viewport.h"

namespace engine {
class Engine;
class GameObject;
class Image;
class RectTransform;
class TextLabel;
}  // namespace engine

namespace render {

class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer& renderer, FontSet& fonts, const std::filesystem::path& artFolder);

    // Clears the target (letterbox bars black, the screen `background`) and
    // draws both scenes of `engine` into `viewport`. Does not present.
    void Draw(const engine::Engine& engine, const Viewport& viewport);
    // The same for one tree (tests, tools).
    void DrawTree(const engine::GameObject& root, const Viewport& viewport);

    // The button that a press at this pixel of the last frame reaches, or null.
    [[nodiscard]] engine::Button* ButtonAt(SDL_FPoint pixel) const;
    // The scroll view that a drag starting at this pixel of the last frame
    // moves: the innermost one around the topmost thing drawn there, or null
    // (a dialog over the map is not part of the map's scroll view).
    [[nodiscard]] engine::ScrollView* ScrollAt(SDL_FPoint pixel) const;

    [[nodiscard]] TextCache& Texts() { return _texts; }
    SDL_Color background{0x8f, 0xd3, 0xff, 0xff};

private:
    struct Hit {
        SDL_FRect rect;
        engine::Ref<engine::Button> button;   // empty: the press is swallowed
        engine::Ref<engine::ScrollView> scroll;  // the innermost scroll view around it
    };
    struct Fill {
        const engine::GameObject* object;
        float max;
    };
    struct Walk {
        const Viewport& viewport;
        SDL_Rect clip;
        bool clipped;
        engine::Button* button;               // nearest button at or above
        engine::ScrollView* scroll = nullptr;  // nearest scroll view at or above
        const engine::GameObject* rows = nullptr;  // the content of that scroll view
    };

    void Begin(const Viewport& viewport);
    void DrawObject(const engine::GameObject& object, Walk walk);
    void DrawImage(const engine::GameObject& object, const engine::Image& image, const engine::RectTransform& rect,
                   SDL_FRect dst, const Walk& walk);
    void DrawLabel(const engine::TextLabel& label, const engine::RectTransform& rect, SDL_FRect dst,
                   const Walk& walk);
    void FillRounded(SDL_FRect dst, float radius, SDL_Color color);
    [[nodiscard]] const Fill* FillOf(const engine::GameObject& object) const;

    SDL_Renderer& _renderer;
    TextCache _texts;
    PictureLibrary _pictures;
    std::vector<Hit> _hits;
    std::vector<Fill> _fills;
    std::vector<SDL_Vertex> _vertices;
    std::vector<int> _indices;
};

}  // namespace render
