// CustomMobileConsole: the developer console object ("DeveloperConsole"
// template, a screen of the window registry): the hidden digit buttons that
// unlock it, the open button, and the log viewer with its action buttons,
// all under the template's node "Root".
//
// Creation (Start): reads ConsoleSettings; in a release build with
// disableInReleaseBuild set, or when another console already exists, it
// destroys itself. Otherwise it survives scene changes, binds its buttons
// (digits "Digits/Digit<n>", "OpenButton", and in "Viewer": "Close",
// "Clear", "Collapse", "FilterLog", "FilterWarning", "FilterError", the rows
// "Rows/Row<i>" and the action buttons "Actions/Action<i>"), subscribes to
// the engine's log stream and registers with CustomConsole. Per frame: the
// digits are shown while cheat input is allowed, the code entry times out,
// pending log lines become entries, and an error opens the viewer when
// showOnError is set. The open button needs a double tap (within 0.4 s).
// Main thread, except the log subscription (any thread, see LogViewer).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleLock.h"
#include "console/ConsoleSettings.h"
#include "console/LogViewer.h"
#include "engine/Component.h"
#include "engine/Log.h"

namespace engine {
class Button;
class GameObject;
class TextLabel;
}  // namespace engine

namespace console {

class CustomMobileConsole : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "CustomMobileConsole";
    static constexpr double kDoubleTapSeconds = 0.4;
    static constexpr int kDigitButtons = 10;
    // The node every part sits under (paths below are relative to it).
    static constexpr const char* kRootNode = "Root";

    bool disableInReleaseBuild = false;
    bool showOnError = false;
    int maxLogEntries = LogViewer::kDefaultMaxEntries;
    // Whether this is a release build (tests set it).
    static void SetReleaseBuild(bool release);

    void Start() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

    void CreateButtonAction(const std::string& buttonText, std::function<void()> ac);
    void SetText(int i);
    void ClearPass() { _lock.ClearPass(); }
    void CloseConsole();
    void Open();
    void Show();
    void Close();
    [[nodiscard]] bool IsShown() const { return _shown; }
    void HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type);
    void Clear();
    void SetCollapse(bool collapse);
    void SetFilter(engine::LogLevel type, bool shown);
    // Shows entry `id`'s message and stack trace in the detail label.
    void Select(std::uint64_t id);

    [[nodiscard]] ConsoleLock& Lock() { return _lock; }
    [[nodiscard]] const LogViewer& Viewer() const { return *_viewer; }
    [[nodiscard]] bool IsActivateConsole() const { return _lock.isActivateConsole; }
    [[nodiscard]] bool IsOpenButtonShown() const;
    [[nodiscard]] bool AreDigitsShown() const;

private:
    void Bind();
    void Refresh();
    void SetNodeActive(const std::string& path, bool active) const;
    [[nodiscard]] engine::GameObject* Node(const std::string& path) const;
    engine::Button* ButtonAt(const std::string& path) const;
    engine::TextLabel* LabelAt(const std::string& path) const;

    ConsoleLock _lock;
    std::unique_ptr<LogViewer> _viewer = std::make_unique<LogViewer>();
    engine::LogSubscription _logs;
    std::vector<std::uint64_t> _rowIds;
    std::size_t _nextAction = 0;
    bool _shown = false;
    bool _started = false;
    bool _refreshed = false;
    int _taps = 0;
    double _time = 0;
    double _lastTap = -1;
};

}  // namespace console
