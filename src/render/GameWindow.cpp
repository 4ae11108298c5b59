/*
 * Builds the window in dependency order, then turns SDL events into engine calls and engine state
 * into frames. Run gives the engine a callback that draws the last stepped frame, passes waiting
 * events to HandleEvent and holds the engine while it is paused. Pointer positions are turned into
 * drawable pixels before they reach _pointer, because hit tests and drawing both work in the
 * pixels that _viewport describes. _viewport must therefore be refreshed whenever the output size
 * changes. What Open hooks into the engine, the destructor unhooks before it frees the objects
 * behind it.
 */
#include "render/GameWindow.h"

#include <SDL_image.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"

namespace render {
namespace {

// The pointer id of the mouse (fingers use their SDL finger ids).
constexpr std::int64_t kMousePointer = -1;

}  // namespace

// Every early return destroys the half-built object, so the destructors must cope with any prefix
// of these steps having run.
std::unique_ptr<GameWindow> GameWindow::Open(const Options& options, std::string& error) {
    std::unique_ptr<GameWindow> window(new GameWindow());
    // SDL reads these hints when it starts video or creates the window and renderer, so they are
    // set ahead of SDL_Init.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display for a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    window->_session.sdl = true;
    if (TTF_Init() != 0) {
        error = std::string("the font library does not start: ") + TTF_GetError();
        return nullptr;
    }
    window->_session.ttf = true;
    IMG_Init(IMG_INIT_PNG);
    // Fonts are opened before the window is created, so a missing font file fails without a window
    // appearing first.
    if (!window->_fonts.Open(options.fonts, error)) return nullptr;
    window->_window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                           options.width, options.height,
                                           SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!window->_window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // Index -1 with no flags lets SDL pick the driver, so a software renderer is accepted too.
    window->_renderer.reset(SDL_CreateRenderer(window->_window.get(), -1, 0));
    if (!window->_renderer) {
        error = std::string("cannot create a renderer: ") + SDL_GetError();
        return nullptr;
    }
    window->_scene = std::make_unique<SceneRenderer>(*window->_renderer, window->_fonts, options.artFolder);
    // Needs the renderer made above. Without this call _viewport would keep its default until the
    // first size event.
    window->UpdateViewport();
    if (!options.soundFolder.empty()) {
        // A null mixer is no error: no backend is installed and Open still succeeds.
        window->_sound = MixerSoundBackend::Open(options.soundFolder);
        if (window->_sound) engine::SoundManager::SetBackend(window->_sound);
    }
    // The handler holds a bare pointer that it does not own. The destructor removes the handler
    // first, or a later request would minimise a freed window.
    SDL_Window* raw = window->_window.get();
    engine::Application::SetBackgroundHandler([raw] { SDL_MinimizeWindow(raw); });
    return window;
}

// The flags keep TTF_Quit and SDL_Quit from running for a library whose start failed in Open.
GameWindow::LibrarySession::~LibrarySession() {
    if (ttf) TTF_Quit();
    IMG_Quit();
    if (sdl) SDL_Quit();
}

// The engine lets go of the handler and the mixer before they are freed. The scene goes before the
// renderer, since destroying a renderer also frees its textures, and the renderer goes before its
// window.
GameWindow::~GameWindow() {
    if (_window) engine::Application::SetBackgroundHandler({});
    if (_sound) engine::SoundManager::SetBackend(nullptr);
    _sound.reset();
    _scene.reset();
    _renderer.reset();
    _window.reset();
    // Assigning an empty set frees the fonts while the font library still runs; _session ends it
    // only after this body.
    _fonts = FontSet{};
}

// The renderer reports physical pixels. The window size is a fallback and equals them only where
// the display is not scaled.
void GameWindow::UpdateViewport() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(_renderer.get(), &w, &h) != 0) SDL_GetWindowSize(_window.get(), &w, &h);
    _viewport = Viewport(w, h);
}

// Each axis has its own factor. With a window 540 wide and a drawable area 1080 wide, kx is 2 and
// x = 100 becomes 200. A window size of 0 gives the factor 1 instead of a division by zero.
SDL_FPoint GameWindow::ToPixels(float x, float y) const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(_window.get(), &w, &h);
    const float kx = w > 0 ? static_cast<float>(_viewport.PixelWidth()) / static_cast<float>(w) : 1.0f;
    const float ky = h > 0 ? static_cast<float>(_viewport.PixelHeight()) / static_cast<float>(h) : 1.0f;
    return SDL_FPoint{x * kx, y * ky};
}

void GameWindow::HandleEvents(engine::Engine& engine) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) HandleEvent(engine, event);
}

void GameWindow::HandleEvent(engine::Engine& engine, const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: _quit = true; break;
        case SDL_WINDOWEVENT: HandleWindowEvent(engine, event.window); break;
        case SDL_APP_WILLENTERBACKGROUND: engine.Pause(); break;
        case SDL_APP_DIDENTERFOREGROUND: engine.Resume(); break;
        case SDL_KEYDOWN: HandleKey(engine, event.key); break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also report a touch as a mouse event from SDL_TOUCH_MOUSEID. Skipping those
            // keeps one tap from arriving twice, once as a finger and once as the mouse.
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT)
                _pointer.Press(*_scene, ToPixels(static_cast<float>(event.button.x), static_cast<float>(event.button.y)),
                               kMousePointer, event.button.timestamp);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT)
                _pointer.Release(*_scene, ToPixels(static_cast<float>(event.button.x), static_cast<float>(event.button.y)),
                                 kMousePointer);
            break;
        case SDL_MOUSEMOTION:
            // Hovering is ignored: only motion with the left button held counts. The factor 1 /
            // Scale turns pixels into design units, so at scale 2 a move of 20 pixels counts as
            // 10.
            if (event.motion.which != SDL_TOUCH_MOUSEID && (event.motion.state & SDL_BUTTON_LMASK) != 0)
                _pointer.Move(ToPixels(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)),
                              kMousePointer, 1.0f / _viewport.Scale(), event.motion.timestamp);
            break;
        case SDL_MOUSEWHEEL: {
            int x = 0;
            int y = 0;
            // The event fields used here hold no position, so the cursor is asked for its current
            // one. preciseY keeps the fractions of a smooth wheel, and the whole steps stand in
            // when it is 0.
            SDL_GetMouseState(&x, &y);
            PointerInput::Wheel(*_scene, ToPixels(static_cast<float>(x), static_cast<float>(y)),
                                event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y));
            break;
        }
        case SDL_FINGERDOWN:
            // Finger positions are fractions of the window from 0 to 1, so they are multiplied by
            // the drawable size and must not pass through ToPixels. At a width of 1080, x = 0.25
            // is pixel 270.
            _pointer.Press(*_scene, SDL_FPoint{event.tfinger.x * static_cast<float>(_viewport.PixelWidth()),
                                               event.tfinger.y * static_cast<float>(_viewport.PixelHeight())},
                           static_cast<std::int64_t>(event.tfinger.fingerId), event.tfinger.timestamp);
            break;
        case SDL_FINGERMOTION:
            _pointer.Move(SDL_FPoint{event.tfinger.x * static_cast<float>(_viewport.PixelWidth()),
                                     event.tfinger.y * static_cast<float>(_viewport.PixelHeight())},
                          static_cast<std::int64_t>(event.tfinger.fingerId), 1.0f / _viewport.Scale(),
                          event.tfinger.timestamp);
            break;
        case SDL_FINGERUP:
            _pointer.Release(*_scene, SDL_FPoint{event.tfinger.x * static_cast<float>(_viewport.PixelWidth()),
                                                 event.tfinger.y * static_cast<float>(_viewport.PixelHeight())},
                             static_cast<std::int64_t>(event.tfinger.fingerId));
            break;
        default: break;
    }
}

void GameWindow::HandleWindowEvent(engine::Engine& engine, const SDL_WindowEvent& event) {
    switch (event.event) {
        // Minimising a focused window can raise both events, so Pause, and likewise Resume below,
        // may be called twice in a row.
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED: engine.Pause(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED: engine.Resume(); break;
        // SDL sends this event for size changes by the user and by the program alike, so
        // SDL_WINDOWEVENT_RESIZED needs no case.
        case SDL_WINDOWEVENT_SIZE_CHANGED: UpdateViewport(); break;
        case SDL_WINDOWEVENT_CLOSE: _quit = true; break;
        default: break;
    }
}

void GameWindow::HandleKey(engine::Engine& engine, const SDL_KeyboardEvent& key) {
    // Without this check, holding the key down would count as many presses.
    if (key.repeat != 0) return;
    if (key.keysym.sym == SDLK_ESCAPE || key.keysym.sym == SDLK_AC_BACK) engine.GetInput().PressBackKey();
}

void GameWindow::Render(const engine::Engine& engine) {
    _scene->Draw(engine, _viewport);
    SDL_RenderPresent(_renderer.get());
}

// The pixels are read between Draw and Present, because the back buffer has no defined content
// after it is presented. The frame is presented even when reading or writing fails; only an empty
// file name returns before drawing.
bool GameWindow::Screenshot(const engine::Engine& engine, const std::filesystem::path& file, std::string& error) {
    if (file.empty()) {
        error = "screenshot: no file name";
        return false;
    }
    _scene->Draw(engine, _viewport);
    const int w = _viewport.PixelWidth();
    const int h = _viewport.PixelHeight();
    // Surface and read use the same pixel format, so rows need no conversion afterwards. The
    // surface has the full viewport size because the null rectangle reads the whole frame.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    bool ok = surface != nullptr &&
              SDL_RenderReadPixels(_renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    if (!ok) error = std::string("screenshot: cannot read the frame: ") + SDL_GetError();
    if (ok && IMG_SavePNG(surface.get(), file.string().c_str()) != 0) {
        error = "screenshot: cannot write " + file.string() + ": " + IMG_GetError();
        ok = false;
    }
    SDL_RenderPresent(_renderer.get());
    if (!ok) engine::Log::Error("GameWindow: " + error);
    return ok;
}

void GameWindow::Run(engine::Engine& engine, const std::function<void()>& afterFrame) {
    // The stop check runs before every engine frame: it shows the frame just
    // stepped, handles the events that came meanwhile and, while the app is
    // paused, waits for events without stepping.
    bool first = true;
    // On the first call nothing has been stepped yet, so there is no frame to show. afterFrame
    // runs before Render, so changes it makes to the scene appear in that same frame.
    engine.RunUntil([&] {
        if (!first) {
            if (afterFrame) afterFrame();
            Render(engine);
        }
        first = false;
        HandleEvents(engine);
        // The 100 ms limit lets the loop recheck the quit conditions about ten times a second even
        // when no event comes. Drawing on each turn keeps the window's content current after a
        // resize. A resume event ends the loop through HandleEvent.
        while (engine.IsPaused() && !_quit && !engine.IsQuitting()) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 100) != 0) HandleEvent(engine, event);
            Render(engine);
        }
        return _quit;
    });
}

}  // namespace render
