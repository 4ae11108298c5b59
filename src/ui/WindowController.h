// WindowController: the registry of the game's windows.
//
// Single instance. Init registers the authored windows (read from
// assets/templates/registry.json unless code filled `windows` first: id,
// phone template, television template, parent layer) and creates the four
// map dialogs hidden. GetWindow creates a window on first request: it
// builds the template for the device kind (the television template when
// there is one on a TV, else the phone one) under its parent layer, calls
// the window's Init and keeps it for the rest of the run; later requests
// answer the same window. An id that was never registered throws
// InvalidOperation "<id> not found". Also answers whether windows are open,
// for the map (CheckSelectCellOpenWindow), the back key (IsWindowOpen) and
// the developer console (isActivateForCheat).
//
// The layers are children of a user-interface root of 540 x 960 under this
// object, in the registry's order (later layers draw over earlier ones).
// The game controller's facts the answers need (device kind, loading
// screen shown, match search running) come through setters and providers
// that it installs; until then: a phone, no loading screen, no search.
// Behaviours of the dialogs (WindowSystemMessage…) are registered on
// Builder() by the modules that define them. Main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/Vector.h"
#include "core/Singleton.h"
#include "ui/ObjectTemplate.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWindow.h"

namespace ui {

// The kind of device the game runs on; TV prefers television templates.
enum class DeviceType { Mobile = 0, TV = 1 };

class WindowController : public core::Singleton<WindowController> {
public:
    struct WindowSettings {
        std::string ID;
        TemplatePtr pref;                          // phone template
        TemplatePtr TVpref;                        // television template, or none
        engine::Ref<engine::GameObject> root;      // parent of the window
    };

    static constexpr engine::Vector2 kScreenSize{540.0f, 960.0f};

    std::vector<WindowSettings> windows;           // authored list

    // Once; later calls do nothing.
    void Init();
    // The window `WindowID`, created on first request (see the header).
    UIWindow* GetWindow(const std::string& WindowID);
    // Creates the four map dialogs in advance, hidden.
    void CreateCellWindow();
    // A map dialog, the quiz or the energy dialog is showing.
    bool CheckSelectCellOpenWindow();
    // The back key may quit: no created window but the HUD is open and no
    // match search runs, or the loading screen is shown.
    [[nodiscard]] bool IsWindowOpen() const;
    // `windowName` exists and is open. Never creates it.
    [[nodiscard]] bool IsWindowOpen(const std::string& windowName) const;
    // The developer console may open.
    [[nodiscard]] bool isActivateForCheat() const;

    // Reads the registry of `folder` into `windows` (templates loaded,
    // layers made); errors are logged and the faulty entries kept with what
    // could be read.
    void LoadRegistry(const std::filesystem::path& folder);
    // One of the screens the game controller holds itself ("transition",
    // "loadingScreen"), built like a window on first request (Init first
    // when needed) and kept; it is not a registered window, so the
    // open-window questions do not see it. An unknown name throws
    // InvalidOperation "<name> not found".
    UIWindow* GetScreen(const std::string& name);
    // A parent layer by name (made on first use); null for a blank name.
    engine::GameObject* Layer(const std::string& name);

    void SetDeviceType(DeviceType type) { _deviceType = type; }
    [[nodiscard]] DeviceType GetDeviceType() const { return _deviceType; }
    void SetLoadingMenuProvider(std::function<bool()> provider) { _isActivateLoadingMenu = std::move(provider); }
    void SetStartFindGameProvider(std::function<bool()> provider) { _startFindGame = std::move(provider); }

    [[nodiscard]] TemplateBuilder& Builder() { return _builder; }
    // Ids of the created windows, in the order they were created.
    [[nodiscard]] const std::vector<std::string>& CreatedWindowIds() const { return _createdOrder; }

private:
    [[nodiscard]] bool LoadingMenuActive() const { return _isActivateLoadingMenu && _isActivateLoadingMenu(); }
    [[nodiscard]] bool StartFindGame() const { return _startFindGame && _startFindGame(); }
    [[nodiscard]] UIWindow* Created(const std::string& id) const;
    [[nodiscard]] static bool FirstChildActive(const UIWindow& window);
    // Builds the device's template under its parent and initialises it.
    UIWindow* BuildWindow(const WindowSettings& settings);
    engine::GameObject& UiRoot();

    std::map<std::string, WindowSettings> saveWindows;
    std::map<std::string, engine::Ref<UIWindow>> CreatedWindows;
    std::vector<std::string> _createdOrder;
    struct Screen {
        WindowSettings settings;
        engine::Ref<UIWindow> created;
    };
    std::map<std::string, Screen> _screens;
    std::map<std::string, engine::Ref<engine::GameObject>> _layers;
    engine::Ref<engine::GameObject> _uiRoot;
    DeviceType _deviceType = DeviceType::Mobile;
    bool _isInit = false;
    std::function<bool()> _isActivateLoadingMenu;
    std::function<bool()> _startFindGame;
    TemplateBuilder _builder;
};

}  // namespace ui
