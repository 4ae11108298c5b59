/*
 * Builds windows and screens from their templates on first request and keeps them for later ones.
 * Init fills the id-to-settings map from `windows`, which LoadRegistry reads from disk when
 * nothing was put there beforehand; GetWindow looks ids up in that map, so it finds nothing before
 * Init has run. GetWindow and GetScreen both go through BuildWindow but store their results apart,
 * and the open-window questions consult only what GetWindow recorded.
 */
#include "ui/WindowController.h"

#include <exception>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "ui/TemplateLoader.h"
#include "ui/UiErrors.h"
#include "ui/WindowRegistryFile.h"

namespace ui {
namespace {

void Stretch(engine::RectTransform& rect) {
    rect.anchorMin = {0.0f, 0.0f};
    rect.anchorMax = {1.0f, 1.0f};
    rect.sizeDelta = {0.0f, 0.0f};
}

}  // namespace

engine::GameObject& WindowController::UiRoot() {
    if (engine::GameObject* root = _uiRoot.Get()) return *root;
    engine::GameObject& root = engine::GameObject::Create("UI", GetGameObject());
    auto& rect = root.AddComponent<engine::RectTransform>();
    rect.sizeDelta = kScreenSize;
    // Half of 540 x 960 puts the root at {270, 480}.
    rect.anchoredPosition = kScreenSize * 0.5f;   // the screen's lower-left corner is the world origin
    _uiRoot = &root;
    return root;
}

engine::GameObject* WindowController::Layer(const std::string& name) {
    if (name.empty()) return nullptr;
    if (engine::GameObject* layer = _layers[name].Get()) return layer;
    engine::GameObject& layer = engine::GameObject::Create(name, UiRoot());
    Stretch(layer.AddComponent<engine::RectTransform>());
    _layers[name] = &layer;
    return &layer;
}

void WindowController::LoadRegistry(const std::filesystem::path& folder) {
    const WindowRegistryData registry = WindowRegistryFile::FromFolder(folder);
    for (const std::string& error : registry.errors) engine::Log::Error("WindowController: " + error);
    // The declared layers are made before an entry asks for its parent, so their creation order is
    // the registry's order. A parent that was not declared is still created, after them.
    for (const std::string& layer : registry.layers) Layer(layer);
    const auto settingsOf = [&](const WindowRegistryEntry& entry) {
        WindowSettings settings;
        settings.ID = entry.id;
        if (!entry.phone.empty()) settings.pref = TemplateLoader::LoadOrLog(folder / entry.phone);
        if (!entry.tv.empty()) settings.TVpref = TemplateLoader::LoadOrLog(folder / entry.tv);
        settings.root = Layer(entry.parent);
        return settings;
    };
    for (const WindowRegistryEntry& entry : registry.windows) windows.push_back(settingsOf(entry));
    // Screens are keyed by id, so a repeated id ends with the later settings, whereas Init keeps
    // the first of two windows with one id.
    for (const WindowRegistryEntry& entry : registry.screens) _screens[entry.id].settings = settingsOf(entry);
}

UIWindow* WindowController::GetScreen(const std::string& name) {
    if (!_isInit) Init();
    auto it = _screens.find(name);
    if (it == _screens.end()) throw InvalidOperation(name + " not found");
    if (UIWindow* screen = it->second.created.Get()) return screen;
    UIWindow* screen = BuildWindow(it->second.settings);
    // Stored only once BuildWindow has returned, so a screen whose building throws is tried again
    // at the next request.
    it->second.created = screen;
    return screen;
}

void WindowController::Init() {
    if (_isInit) return;
    // Set before the work, so that a window built below that asks for a screen does not start Init
    // again.
    _isInit = true;
    if (windows.empty()) LoadRegistry(engine::Application::AssetsPath() / "templates");
    for (const WindowSettings& settings : windows)
        if (!saveWindows.emplace(settings.ID, settings).second)
            engine::Log::Error("WindowController: window id '" + settings.ID + "' is registered twice; the first is kept");
    CreateCellWindow();
}

UIWindow* WindowController::Created(const std::string& id) const {
    auto it = CreatedWindows.find(id);
    return it == CreatedWindows.end() ? nullptr : it->second.Get();
}

UIWindow* WindowController::GetWindow(const std::string& WindowID) {
    auto registered = saveWindows.find(WindowID);
    if (registered == saveWindows.end()) throw InvalidOperation(WindowID + " not found");
    if (UIWindow* window = Created(WindowID)) return window;
    const WindowSettings& settings = registered->second;
    // Only logged: on a TV, a window with just a television template is still built, and
    // BuildWindow throws when there is no template to use.
    if (!settings.pref || !settings.root) engine::Log::Error(WindowID + " не заполенны поля");
    UIWindow* window = BuildWindow(settings);
    CreatedWindows[settings.ID] = window;
    _createdOrder.push_back(settings.ID);
    return window;
}

UIWindow* WindowController::BuildWindow(const WindowSettings& settings) {
    // The phone template is the fallback: a TV takes pref when TVpref is empty, and a phone
    // ignores TVpref even when it is set.
    const TemplatePtr& chosen = _deviceType == DeviceType::TV && settings.TVpref ? settings.TVpref : settings.pref;
    if (!chosen) throw InvalidOperation(settings.ID + ": no window template to create");
    engine::GameObject& object = _builder.Instantiate(*chosen, settings.root.Get());
    UIWindow* window = object.GetComponent<UIWindow>();
    if (window == nullptr) {
        // Destroyed before the throw, so that the useless object does not stay under the layer.
        object.Destroy();
        throw InvalidOperation(settings.ID + ": template '" + chosen->file + "' has no UIWindow at its root");
    }
    window->Init();
    return window;
}

void WindowController::CreateCellWindow() {
    // Made ahead so that the first cell tap does not build a whole window.
    // One that cannot be made is logged; the others are still made.
    for (const char* id : {"Window:MapGate", "Window:MapChest", "Window:MapCellReward", "Window:NoStars"}) {
        try {
            GetWindow(id)->Create();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("WindowController: CreateCellWindow: ") + e.what());
        }
    }
}

bool WindowController::CheckSelectCellOpenWindow() {
    // Window:MapCellReward is listed twice because either of its two states blocks. The loop uses
    // GetWindow, so asking creates a listed window that does not exist yet, and throws when its id
    // is not registered.
    static const std::pair<const char*, const char*> kBlocking[] = {
        {"Window:MapGate", "visible"},       {"Window:MapChest", "visible"}, {"Window:MapCellReward", "visible"},
        {"Window:MapCellReward", "visible:tutorial"}, {"Window:NoStars", "visible"}, {"Game:Quiz", "visible"},
        {"Window:NoEnergy", "visible"}};
    for (const auto& [id, state] : kBlocking)
        if (GetWindow(id)->CurrentActiveState == state) return true;
    return false;
}

bool WindowController::FirstChildActive(const UIWindow& window) { return window.IsActivateWindow(); }

bool WindowController::IsWindowOpen() const {
    // With Window:Menu and Window:Settings created and both open, the menu is skipped and the
    // settings window gives false. The loading screen is asked before the match search, so it wins
    // when both are active.
    for (const std::string& id : _createdOrder) {
        if (id == "Window:Menu") continue;
        if (LoadingMenuActive()) return true;
        if (StartFindGame()) return false;
        const UIWindow* window = Created(id);
        if (window != nullptr && FirstChildActive(*window)) return false;
    }
    return true;
}

bool WindowController::IsWindowOpen(const std::string& windowName) const {
    const UIWindow* window = Created(windowName);
    return window != nullptr && FirstChildActive(*window);
}

bool WindowController::isActivateForCheat() const {
    if (LoadingMenuActive()) return true;
    // Looked up with Created, so asking never builds the settings window.
    const UIWindow* settings = Created("Window:Settings");
    return settings != nullptr && FirstChildActive(*settings);
}

}  // namespace ui
