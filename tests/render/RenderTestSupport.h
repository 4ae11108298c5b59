// Shared pieces of the renderer tests: an engine and a window on SDL's
// dummy video, software renderer and dummy audio (no display needed), a
// 540 x 960 user-interface root, templates built from JSON text, and pixel
// reads of the drawn frame in design coordinates.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "render/GameWindow.h"
#include "core/SingletonRegistry.h"
#include "ui/TemplateBuilder.h"
#include "ui/TemplateLoader.h"
#include "support/TestPaths.h"
#include "support/ProcessState.h"

namespace render_test {

struct Rgba {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline void UseDummyDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

class RenderTest : public testing::Test {
protected:
    void SetUp() override {
        UseDummyDrivers();
        engine.emplace();
        render::GameWindow::Options options;
        options.artFolder = (testsupport::BinaryDir() / "assets" / "art").string();
        std::string error;
        window = render::GameWindow::Open(options, error);
        ASSERT_NE(window, nullptr) << error;
        uiRoot = &engine::GameObject::Create("UI");
        auto& rect = uiRoot->AddComponent<engine::RectTransform>();
        rect.sizeDelta = {540.0f, 960.0f};
        rect.anchoredPosition = {270.0f, 480.0f};
    }
    void TearDown() override {
        window.reset();
        engine.reset();
        testsupport::ResetProcessState();
    }

    engine::GameObject& Build(std::string_view json) {
        ui::TemplateLoadResult result = ui::TemplateLoader::FromText("Fixture.json", json);
        for (const std::string& e : result.errors) ADD_FAILURE() << e;
        templates.push_back(result.value);
        return builder.Instantiate(*result.value, uiRoot);
    }
    static engine::GameObject& Node(engine::GameObject& root, const std::string& path) {
        engine::GameObject* found = ui::TemplateBuilder::ResolvePath(root, path);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    // Draws the scenes of the engine into the window's frame (not shown).
    void Draw() { window->Scene().Draw(*engine, window->CurrentViewport()); }

    // The frame's pixels inside a design rectangle (lower-left corner, size).
    std::vector<Rgba> Pixels(float x, float y, float w, float h) {
        const SDL_FRect f = window->CurrentViewport().ToPixels(x, y, w, h);
        const SDL_Rect area{static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.w), static_cast<int>(f.h)};
        std::vector<Uint32> raw(static_cast<std::size_t>(area.w * area.h));
        EXPECT_EQ(SDL_RenderReadPixels(&window->Renderer(), &area, SDL_PIXELFORMAT_ARGB8888, raw.data(), area.w * 4), 0)
            << SDL_GetError();
        std::vector<Rgba> out;
        for (Uint32 p : raw)
            out.push_back({static_cast<Uint8>(p >> 16), static_cast<Uint8>(p >> 8), static_cast<Uint8>(p), static_cast<Uint8>(p >> 24)});
        return out;
    }
    Rgba PixelAt(float x, float y) { return Pixels(x, y, 1.0f, 1.0f).at(0); }
    Rgba Background() const {
        const SDL_Color c = window->Scene().background;
        return {c.r, c.g, c.b, 255};
    }
    // A synthetic press and release of the left mouse button at a design point.
    void ClickAt(float x, float y) { PressAt(x, y); ReleaseAt(x, y); }
    void PressAt(float x, float y) { MouseButton(SDL_MOUSEBUTTONDOWN, x, y); }
    void ReleaseAt(float x, float y) { MouseButton(SDL_MOUSEBUTTONUP, x, y); }
    void MouseButton(Uint32 type, float x, float y) {
        const SDL_FRect f = window->CurrentViewport().ToPixels(x, y, 0.0f, 0.0f);
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.which = 0;
        event.button.x = static_cast<int>(f.x);
        event.button.y = static_cast<int>(f.y);
        window->HandleEvent(*engine, event);
    }

    std::optional<engine::Engine> engine;
    std::unique_ptr<render::GameWindow> window;
    engine::GameObject* uiRoot = nullptr;
    ui::TemplateBuilder builder;
    std::vector<ui::TemplatePtr> templates;
};

}  // namespace render_test
