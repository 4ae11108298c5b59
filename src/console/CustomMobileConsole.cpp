// CustomMobileConsole: the lock, the open button and the log viewer on
// their template.
#include "console/CustomMobileConsole.h"

#include <atomic>

#include "console/CustomConsole.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/SoundManager.h"
#include "engine/TextLabel.h"
#include "ui/WindowController.h"

namespace console {
namespace {

#ifdef NDEBUG
// The build type sets the starting value; SetReleaseBuild can override it, but only a Start that
// comes afterwards sees the change.
std::atomic<bool> g_release{true};
#else
std::atomic<bool> g_release{false};
#endif
// The console that got through Start, or null. It is what makes a second console destroy itself,
// and OnDestroy resets it.
CustomMobileConsole* g_live = nullptr;

constexpr int kRows = 12;
constexpr int kActionSlots = 12;
constexpr const char* kClickSound = "ClickDefault_1";

const char* LevelLetter(engine::LogLevel level) {
    switch (level) {
        case engine::LogLevel::Warning: return "W";
        case engine::LogLevel::Error: return "E";
        default: return "L";
    }
}

}  // namespace

void CustomMobileConsole::SetReleaseBuild(bool release) { g_release = release; }

void CustomMobileConsole::Start() {
    if (_started) return;
    _started = true;
    const ConsoleSettings settings = ConsoleSettings::Load();
    disableInReleaseBuild = settings.disableInReleaseBuild;
    showOnError = settings.showOnError;
    maxLogEntries = settings.maxLogEntries;
    SetNodeActive("OpenButton", false);
    // Leaves before the lock, listeners, log subscription and registration are set up, so a
    // rejected console never replaces the live one. The viewer created with the object stays in
    // place, so an Update that still runs has one to drain.
    if ((disableInReleaseBuild && g_release) || (g_live != nullptr && g_live != this)) {
        GetGameObject().Destroy();
        return;
    }
    g_live = this;
    // Kept across scene loads: a root object itself, otherwise with the
    // registry's layer it sits in.
    if (GetGameObject().Parent() == nullptr) GetGameObject().DontDestroyOnLoad();
    _lock.password = settings.password;
    // Asked again at each digit and each locked frame, so the answer follows the windows as they
    // open and close. Without a WindowController no digit is accepted.
    _lock.SetActivateForCheat([] {
        ui::WindowController* windows = ui::WindowController::Instance();
        return windows != nullptr && windows->isActivateForCheat();
    });
    // Replaces the default viewer now that the entry limit is known. This must happen before the
    // subscription below, which keeps a raw pointer to the viewer.
    _viewer = std::make_unique<LogViewer>(maxLogEntries);
    Bind();
    LogViewer* viewer = _viewer.get();
    _logs = engine::LogSubscription([viewer](engine::LogLevel level, std::string_view text) {
        viewer->HandleLog(text, "", level);
    });
    // Must follow Bind: registering creates the buttons of all known actions and shows their
    // slots, and Bind ends by hiding every slot.
    if (CustomConsole* actions = CustomConsole::Instance()) actions->SetMobileConsole(this);
    Close();
}

void CustomMobileConsole::OnDestroy() {
    // Drops the subscription first, while the viewer its callback points to still exists.
    _logs = engine::LogSubscription();
    // A duplicate that destroyed itself in Start also comes through here and must not unregister
    // the live console.
    if (g_live == this) {
        g_live = nullptr;
        if (CustomConsole* actions = CustomConsole::Instance(); actions != nullptr && actions->MobileConsole() == this)
            actions->SetMobileConsole(nullptr);
    }
}

engine::GameObject* CustomMobileConsole::Node(const std::string& path) const {
    return GetGameObject().FindChild(std::string(kRootNode) + "/" + path);
}

engine::Button* CustomMobileConsole::ButtonAt(const std::string& path) const {
    engine::GameObject* node = Node(path);
    return node != nullptr ? node->GetComponent<engine::Button>() : nullptr;
}

engine::TextLabel* CustomMobileConsole::LabelAt(const std::string& path) const {
    engine::GameObject* node = Node(path);
    if (node == nullptr) return nullptr;
    // A label on the node itself wins over one among its children.
    if (auto* label = node->GetComponent<engine::TextLabel>()) return label;
    return node->GetComponentInChildren<engine::TextLabel>(true);
}

void CustomMobileConsole::SetNodeActive(const std::string& path, bool active) const {
    if (engine::GameObject* node = Node(path)) node->SetActive(active);
}

bool CustomMobileConsole::IsOpenButtonShown() const {
    engine::GameObject* node = Node("OpenButton");
    return node != nullptr && node->ActiveSelf();
}

bool CustomMobileConsole::AreDigitsShown() const {
    engine::GameObject* node = Node("Digits");
    return node != nullptr && node->ActiveSelf();
}

void CustomMobileConsole::Bind() {
    // A path without a node or button is skipped, so a template may leave out parts.
    const auto bind = [this](const std::string& path, std::function<void()> f) {
        if (engine::Button* b = ButtonAt(path)) b->AddListener(std::move(f));
    };
    for (int i = 0; i < kDigitButtons; ++i) bind("Digits/Digit" + std::to_string(i), [this, i] { SetText(i); });
    bind("OpenButton", [this] { Open(); });
    bind("Viewer/Close", [this] { Close(); });
    bind("Viewer/Clear", [this] { Clear(); });
    // The toggles read the viewer's state when pressed, not when bound, so each press flips the
    // current setting.
    bind("Viewer/Collapse", [this] { SetCollapse(!_viewer->IsCollapse()); });
    bind("Viewer/FilterLog", [this] { SetFilter(engine::LogLevel::Log, !_viewer->IsFilterOn(engine::LogLevel::Log)); });
    bind("Viewer/FilterWarning",
         [this] { SetFilter(engine::LogLevel::Warning, !_viewer->IsFilterOn(engine::LogLevel::Warning)); });
    bind("Viewer/FilterError",
         [this] { SetFilter(engine::LogLevel::Error, !_viewer->IsFilterOn(engine::LogLevel::Error)); });
    for (int i = 0; i < kRows; ++i)
        bind("Viewer/Rows/Row" + std::to_string(i), [this, i] {
            // Row buttons are fixed while their contents change, so the entry is looked up in the
            // ids of the last Refresh. With 5 entries on screen, rows 5 to 11 have no id and do
            // nothing.
            if (static_cast<std::size_t>(i) < _rowIds.size()) Select(_rowIds[static_cast<std::size_t>(i)]);
        });
    for (int i = 0; i < kActionSlots; ++i) SetNodeActive("Viewer/Actions/Action" + std::to_string(i), false);
}

void CustomMobileConsole::CreateButtonAction(const std::string& buttonText, std::function<void()> ac) {
    // Slots are handed out in order and never given back: actions 1 to 12 take Action0 to
    // Action11, and a thirteenth is only logged.
    if (_nextAction >= static_cast<std::size_t>(kActionSlots)) {
        engine::Log::Warning("CustomMobileConsole: no free button for the action '" + buttonText + "'");
        return;
    }
    const std::string path = "Viewer/Actions/Action" + std::to_string(_nextAction++);
    SetNodeActive(path, true);
    if (engine::TextLabel* label = LabelAt(path)) label->text = buttonText;
    if (engine::Button* b = ButtonAt(path))
        b->AddListener([ac = std::move(ac)] {
            engine::SoundManager::PlayEffect(kClickSound);
            if (ac) ac();
        });
}

void CustomMobileConsole::SetText(int i) {
    // False for every digit except the one that completes the code, so the nodes change once per
    // unlock.
    if (!_lock.SetText(i)) return;
    SetNodeActive("OpenButton", true);
    SetNodeActive("Digits", false);
}

void CustomMobileConsole::CloseConsole() {
    _lock.CloseConsole();
    SetNodeActive("OpenButton", false);
    // Shown at once; the next Update hides them again if cheat input is not allowed.
    SetNodeActive("Digits", true);
}

void CustomMobileConsole::Open() {
    if (_shown) return;
    // Times are summed frame time, and a negative _lastTap means no tap yet. Taps at 1.0 and 1.3 s
    // are 0.3 s apart and open the viewer; at 1.0 and 1.5 s the second only starts a new pair.
    if (_lastTap >= 0 && _time - _lastTap <= kDoubleTapSeconds) ++_taps;
    else _taps = 0;
    _lastTap = _time;
    if (_taps >= 1) {
        _taps = 0;
        Show();
    }
}

void CustomMobileConsole::Show() {
    // Guards every caller: a locked console cannot show its viewer.
    if (!_lock.isActivateConsole) return;
    SetNodeActive("OpenButton", false);
    SetNodeActive("Viewer", true);
    _shown = true;
    Refresh();
}

void CustomMobileConsole::Close() {
    SetNodeActive("Viewer", false);
    _shown = false;
    // The open button returns only if the console is unlocked; when Start calls this, it stays
    // hidden.
    SetNodeActive("OpenButton", _lock.isActivateConsole);
}

void CustomMobileConsole::HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type) {
    _viewer->HandleLog(logString, stackTrace, type);
}

void CustomMobileConsole::Clear() {
    _viewer->Clear();
    Refresh();
}

void CustomMobileConsole::SetCollapse(bool collapse) {
    _viewer->SetCollapse(collapse);
    Refresh();
}

void CustomMobileConsole::SetFilter(engine::LogLevel type, bool shown) {
    _viewer->SetFilter(type, shown);
    Refresh();
}

void CustomMobileConsole::Select(std::uint64_t id) {
    if (engine::TextLabel* detail = LabelAt("Viewer/Detail")) detail->text = _viewer->Select(id);
}

void CustomMobileConsole::Refresh() {
    // With 30 visible entries first is 18, so the 12 rows show entries 18 to 29; with 12 or fewer
    // it is 0.
    const std::vector<const LogViewer::Entry*> rows = _viewer->Visible();
    // The newest rows, scrolled to the bottom.
    const std::size_t first = rows.size() > static_cast<std::size_t>(kRows) ? rows.size() - kRows : 0;
    // Rebuilt together with the labels. Filled rows come before empty ones, so index i here is
    // always the entry shown in row i.
    _rowIds.clear();
    for (int i = 0; i < kRows; ++i) {
        const std::size_t at = first + static_cast<std::size_t>(i);
        const std::string path = "Viewer/Rows/Row" + std::to_string(i);
        SetNodeActive(path, at < rows.size());
        if (at >= rows.size()) continue;
        const LogViewer::Entry& e = *rows[at];
        _rowIds.push_back(e.id);
        std::string line = std::string(LevelLetter(e.type)) + "  " + e.message;
        // The repeat count appears only in collapsed mode and from two occurrences on.
        if (_viewer->IsCollapse() && e.collapsed > 1) line += "  (" + std::to_string(e.collapsed) + ")";
        if (engine::TextLabel* label = LabelAt(path)) label->text = line;
    }
    if (engine::TextLabel* counts = LabelAt("Viewer/Counts"))
        counts->text = "L " + std::to_string(_viewer->Count(engine::LogLevel::Log)) + "   W " +
                       std::to_string(_viewer->Count(engine::LogLevel::Warning)) + "   E " +
                       std::to_string(_viewer->Count(engine::LogLevel::Error));
}

void CustomMobileConsole::Update(float deltaTime) {
    if (!_started) return;
    _time += deltaTime;
    if (!_lock.isActivateConsole) {
        const bool allowed = _lock.IsActivateForCheat();
        // Touches the node only when the state has to change. Once unlocked this block is skipped,
        // so the digits stay hidden as SetText left them.
        if (AreDigitsShown() != allowed) SetNodeActive("Digits", allowed);
        _lock.Tick(deltaTime);
    }
    // Runs every frame, even while locked or closed, so lines logged before the viewer is opened
    // are there when it opens.
    const bool error = _viewer->Drain();
    if (error && showOnError && !_shown) {
        // An error that arrives while locked opens nothing, and unlocking later does not bring the
        // viewer up for it.
        if (_lock.isActivateConsole) Show();
    } else if (_shown) {
        Refresh();
    }
    // Fills the rows and counts once on the first frame, even with the viewer closed; after that,
    // frames refresh them only while it is shown.
    if (!_refreshed) {
        _refreshed = true;
        Refresh();
    }
}

}  // namespace console
