// WindowFrontEnd: the game in a window, played by hand or driven by the
// JSON-lines driver.
//
//   Play   the real-time loop of GameWindow: mouse, touch and keys play the
//          game; after every frame the embedded cloud's clock follows.
//   Drive  the driver protocol of HeadlessDriver (docs/driver.md), answered
//          by the same driver, plus {"cmd":"screenshot","file":PATH} and
//          {"cmd":"tap",...} (a mouse click through GameWindow); the
//          window shows the game after every command and its events are
//          handled between commands.
// With a screenshot file set, the last frame is also written there when the
// game ends. Pictures and sounds come from the build's asset folder.
// Created by main when --headless is not given; main thread.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "render/GameWindow.h"

namespace engine {
class Engine;
}

namespace app {

class HeadlessDriver;

class WindowFrontEnd {
public:
    // Opens the window; null with `error` set (no display, missing fonts).
    static std::unique_ptr<WindowFrontEnd> Open(std::string& error);

    void SetScreenshotOnExit(std::filesystem::path file) { _exitShot = std::move(file); }

    void Play(engine::Engine& engine, const std::function<void()>& afterFrame);
    void Drive(HeadlessDriver& driver, engine::Engine& engine, std::istream& in, std::ostream& out);
    // One driver line: the screenshot command here, everything else by the
    // driver; then the window shows the frame.
    nlohmann::json Execute(HeadlessDriver& driver, engine::Engine& engine, const std::string& line);

    // The text to print when there is no display.
    static std::string NoDisplayHint(const std::string& error);

private:
    explicit WindowFrontEnd(std::unique_ptr<render::GameWindow> window) : _window(std::move(window)) {}
    nlohmann::json Screenshot(const engine::Engine& engine, const nlohmann::json& command);
    nlohmann::json Tap(HeadlessDriver& driver, engine::Engine& engine, const nlohmann::json& command);
    void WriteExitShot(const engine::Engine& engine);

    std::unique_ptr<render::GameWindow> _window;
    std::filesystem::path _exitShot;
};

}  // namespace app
