// GameWindow: the game's window on a desktop or phone: an SDL2 window and
// renderer, the event loop that feeds the engine, drawing, screenshots and
// the mixer.
//
// The window is portrait, 540 x 960 logical pixels, resizable; the design
// screen is scaled uniformly into the drawable area with letterbox bars and
// drawn at the physical pixel size (sharp text on high-DPI screens).
//
// Events (react to each, never to polled state):
//   mouse button / finger down and up   PointerInput: a click on the
//                                       topmost live, interactable button
//   Escape, the Android back key        Input::PressBackKey
//   focus lost, minimised, background   Engine::Pause
//   focus gained, restored, foreground  Engine::Resume
//   window close, SDL_QUIT              QuitRequested
// The game's request to leave the foreground minimises the window.
//
// Run drives the real-time loop: the engine's own limiter keeps the target
// frame rate (vsync is off: it is not reliable), the measured frame time
// feeds the engine clock, and each frame is drawn after it is stepped.
// While paused the engine is not stepped; events are still handled.
//
// Headless CI: with SDL_VIDEODRIVER=dummy, SDL_RENDER_DRIVER=software and
// SDL_AUDIODRIVER=dummy the same code draws into a window that is never
// shown, and Screenshot writes the frame as PNG.
//
// Nothing of the game depends on this: it only reads the scene tree and
// feeds input and time into the engine. Main thread; one at a time.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "render/FontSet.h"
#include "render/MixerSoundBackend.h"
#include "render/PointerInput.h"
#include "render/SceneRenderer.h"
#include "render/SdlHandles.h"
#include "render/Viewport.h"

namespace engine {
class Engine;
}

namespace render {

class GameWindow {
public:
    struct Options {
        std::string title = "quizmap";
        std::filesystem::path artFolder;      // <group>/<name>.png
        std::filesystem::path soundFolder;    // <name>.ogg; empty: no sound
        FontSet::Paths fonts;
        int width = 540;                      // logical window size
        int height = 960;
    };

    // Opens the window, its renderer and the fonts (and the mixer when a
    // sound folder is given); null with `error` set when there is no display
    // or a font is missing.
    static std::unique_ptr<GameWindow> Open(const Options& options, std::string& error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Handles every pending event (see the header).
    void HandleEvents(engine::Engine& engine);
    void HandleEvent(engine::Engine& engine, const SDL_Event& event);
    // A left mouse click at a point of the window (logical coordinates, as
    // SDL's mouse events give them), fed through HandleEvent as a press and
    // a release; answers whether it clicked a button.
    bool ClickAt(engine::Engine& engine, float x, float y);
    // A mouse drag from a window point `dy` logical pixels down (negative:
    // up) in six moves 1/60 s apart, released while still moving, fed
    // through HandleEvent like ClickAt.
    void DragAt(engine::Engine& engine, float x, float y, float dy);
    // A point of the drawable pixels -> window coordinates (ToPixels back).
    [[nodiscard]] SDL_FPoint ToWindow(SDL_FPoint pixel) const;
    // Draws the scenes and shows the frame.
    void Render(const engine::Engine& engine);
    // Draws the scenes and writes the frame to `file` as PNG before showing
    // it; false with `error` on failure.
    bool Screenshot(const engine::Engine& engine, const std::filesystem::path& file, std::string& error);
    // The real-time loop (see the header) until the window closes or the
    // engine quits; `afterFrame` (may be empty) runs after every frame.
    void Run(engine::Engine& engine, const std::function<void()>& afterFrame = {});

    [[nodiscard]] bool QuitRequested() const { return _quit; }
    [[nodiscard]] const Viewport& CurrentViewport() const { return _viewport; }
    [[nodiscard]] SceneRenderer& Scene() { return *_scene; }
    [[nodiscard]] SDL_Renderer& Renderer() { return *_renderer; }
    [[nodiscard]] bool HasSound() const { return _sound != nullptr; }

private:
    GameWindow() = default;
    void UpdateViewport();
    // A pointer position in window coordinates -> drawable pixels.
    [[nodiscard]] SDL_FPoint ToPixels(float x, float y) const;
    void HandleWindowEvent(engine::Engine& engine, const SDL_WindowEvent& event);
    void HandleKey(engine::Engine& engine, const SDL_KeyboardEvent& key);

    // SDL, its font and picture libraries: started first, ended last (the
    // members below free their objects before it ends them).
    struct LibrarySession {
        bool sdl = false;
        bool ttf = false;
        LibrarySession() = default;
        LibrarySession(const LibrarySession&) = delete;
        LibrarySession& operator=(const LibrarySession&) = delete;
        ~LibrarySession();
    };

    LibrarySession _session;
    WindowPtr _window;
    RendererPtr _renderer;
    FontSet _fonts;
    std::unique_ptr<SceneRenderer> _scene;
    std::shared_ptr<MixerSoundBackend> _sound;
    PointerInput _pointer;
    bool _lastReleaseClicked = false;
    Viewport _viewport;
    bool _quit = false;
};

}  // namespace render
