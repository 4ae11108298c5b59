/*
 * Connects the game window with the engine and, when driven, with the headless driver's line
 * protocol. In Drive a line goes through Execute, which answers screenshot and tap itself and
 * passes other lines to the driver, then handles window events and redraws. A tap named by button
 * therefore relies on the frame drawn before it, which is where the button's rectangle comes from.
 * Both Play and Drive finish with the optional exit picture.
 */
#include "WindowFrontEnd.h"

#include <istream>
#include <ostream>

#include "HeadlessDriver.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace app {
namespace {

using json = nlohmann::json;

std::filesystem::path BuildAssets() { return std::filesystem::path(QUIZMAP_BUILD_ASSETS_DIR); }

}  // namespace

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::Open(std::string& error) {
    render::GameWindow::Options options;
    options.artFolder = BuildAssets() / "art";
    options.soundFolder = BuildAssets() / "sounds";
    std::unique_ptr<render::GameWindow> window = render::GameWindow::Open(options, error);
    if (!window) return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WindowFrontEnd>(new WindowFrontEnd(std::move(window)));
}

std::string WindowFrontEnd::NoDisplayHint(const std::string& error) {
    return "quizmap: cannot open the game window: " + error +
           "\nquizmap: without a display, run the game headless: quizmap --headless --driver (see docs/driver.md)\n";
}

void WindowFrontEnd::Play(engine::Engine& engine, const std::function<void()>& afterFrame) {
    _window->Run(engine, afterFrame);
    WriteExitShot(engine);
}

void WindowFrontEnd::Drive(HeadlessDriver& driver, engine::Engine& engine, std::istream& in, std::ostream& out) {
    // Draws once before the first command, so that a tap arriving first has a drawn frame to look
    // its button up in.
    _window->Render(engine);
    std::string line;
    // Reading comes last in the condition: after a quit from either side the loop ends without
    // taking, or blocking on, another line.
    while (!driver.QuitRequested() && !_window->QuitRequested() && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With the replace handler, text that is not valid UTF-8 is written with replacement
        // characters; the default handler would throw and end the loop.
        out << Execute(driver, engine, line).dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
        out.flush();
    }
    WriteExitShot(engine);
}

json WindowFrontEnd::Execute(HeadlessDriver& driver, engine::Engine& engine, const std::string& line) {
    // Parsing without exceptions yields a discarded value for bad JSON. That is not an object, so
    // the line falls through to the driver, which gives the error answer.
    const json command = json::parse(line, nullptr, false);
    json answer;
    if (command.is_object() && command.contains("cmd") && command["cmd"] == "screenshot")
        answer = Screenshot(engine, command);
    else if (command.is_object() && command.contains("cmd") && command["cmd"] == "tap")
        answer = Tap(driver, engine, command);
    else
        answer = driver.Execute(line);
    _window->HandleEvents(engine);
    _window->Render(engine);
    return answer;
}

json WindowFrontEnd::Screenshot(const engine::Engine& engine, const json& command) {
    if (!command.contains("file") || !command["file"].is_string() || command["file"].get<std::string>().empty())
        return json{{"ok", false}, {"error", "screenshot: \"file\" must be a file name"}};
    const std::string file = command["file"].get<std::string>();
    std::string error;
    if (!_window->Screenshot(engine, file, error)) return json{{"ok", false}, {"error", error}};
    const render::Viewport& viewport = _window->CurrentViewport();
    return json{{"ok", true}, {"file", file}, {"width", viewport.PixelWidth()}, {"height", viewport.PixelHeight()}};
}

json WindowFrontEnd::Tap(HeadlessDriver& driver, engine::Engine& engine, const json& command) {
    float x = 0.0f;
    float y = 0.0f;
    // Giving either coordinate selects the position form: both must then be numbers, and fields
    // naming a button are not looked at.
    if (command.contains("x") || command.contains("y")) {
        if (!command.contains("x") || !command["x"].is_number() || !command.contains("y") || !command["y"].is_number())
            return json{{"ok", false}, {"error", "tap: \"x\" and \"y\" must be numbers"}};
        x = command["x"].get<float>();
        y = command["y"].get<float>();
    } else {
        std::string error;
        engine::Button* button = driver.FindButton(command, error);
        if (button == nullptr) return json{{"ok", false}, {"error", "tap: " + error}};
        SDL_FRect rect{};
        if (!_window->Scene().RectOf(*button, rect))
            return json{{"ok", false}, {"error", "tap: the button was not drawn in the last frame"}};
        // Aims at the middle of the button, then converts from scene to window coordinates. A
        // rectangle with x 100 and width 50 gives scene x 125.
        const SDL_FPoint point = _window->ToWindow(SDL_FPoint{rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f});
        x = point.x;
        y = point.y;
    }
    // With "dy" the tap becomes a vertical drag from the same point, and the answer reports no
    // click.
    if (command.contains("dy")) {
        if (!command["dy"].is_number()) return json{{"ok", false}, {"error", "tap: \"dy\" must be a number"}};
        _window->DragAt(engine, x, y, command["dy"].get<float>());
        return json{{"ok", true}, {"x", x}, {"y", y}, {"clicked", false}};
    }
    const bool clicked = _window->ClickAt(engine, x, y);
    return json{{"ok", true}, {"x", x}, {"y", y}, {"clicked", clicked}};
}

void WindowFrontEnd::WriteExitShot(const engine::Engine& engine) {
    if (_exitShot.empty()) return;
    std::string error;
    if (_window->Screenshot(engine, _exitShot, error))
        engine::Log::Info("quizmap: last frame written to " + _exitShot.string());
}

}  // namespace app
