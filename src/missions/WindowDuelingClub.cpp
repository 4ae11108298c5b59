// WindowDuelingClub: the dueling club window.
#include "missions/WindowDuelingClub.h"

#include "core/CustomInputManager.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "missions/DuelingClubController.h"
#include "ui/WindowController.h"

namespace missions {
namespace {

// Shows the duel task and lets the player start one. Init binds the buttons once; Open and Search
// have the controller update the task and then let Refresh rewrite the texts from it. When an
// animation ends with the window visible, the back key is set to ExitAction, which clears it again
// before the inventory comes back. Without a UIWindow, Init logs the error, and opening,
// refreshing and closing do nothing.
constexpr const char* kClick = "ClickDefault_1";
// The task texts are this prefix followed by the task kind's number.
constexpr const char* kTaskTextPrefix = "DuelTask/";

}  // namespace

void WindowDuelingClub::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowDuelingClub>(); });
}

void WindowDuelingClub::Init() {
    if (_found) return;
    // Set before the window is looked up: Open calls Init every time, and a second pass would add
    // the listeners again. A failed first lookup is therefore not repeated either.
    _found = true;
    isInit = true;
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowDuelingClub: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    // The handlers hold this reference and test it at each call, because the button or the
    // animation event may outlive the component.
    const engine::Ref<WindowDuelingClub> self(this);
    auto bind = [&](const char* id, void (WindowDuelingClub::*action)()) {
        ui::UIWidget* widget = _uiWindow->GetWidgetById(id);
        auto* button = widget ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
        // A missing button is logged and skipped, so the other one still gets its action.
        if (button == nullptr) {
            engine::Log::Error(std::string("WindowDuelingClub: the window has no button '") + id + "'");
            return;
        }
        button->AddListener([self, action] {
            if (WindowDuelingClub* window = self.Get()) (window->*action)();
        });
    };
    bind("Button:DuelingClub:Close", &WindowDuelingClub::ExitAction);
    bind("Button:Search:Duel", &WindowDuelingClub::Search);
    _uiWindow->animationEnded += [self] {
        WindowDuelingClub* window = self.Get();
        // The state test keeps the back key from being taken again after ExitAction has hidden the
        // window and cleared the key.
        if (window == nullptr || window->_uiWindow->CurrentActiveState != "visible") return;
        if (auto* input = core::CustomInputManager::Instance())
            input->SetBackButtonAction([self] {
                if (WindowDuelingClub* w = self.Get()) w->ExitAction();
            });
    };
}

void WindowDuelingClub::Open() {
    Init();
    if (!_uiWindow) return;
    // The update comes before Refresh so that the texts show the new counts.
    if (DuelingClubController* duel = DuelingClubController::Instance()) duel->UpdateTaskValue();
    Refresh();
    _uiWindow->Show("visible");
}

void WindowDuelingClub::Refresh() {
    if (!_uiWindow) return;
    auto set = [this](const char* id, const std::string& text) {
        if (engine::TextLabel* label = _uiWindow->GetTextByName(id)) label->text = text;
    };
    const std::optional<persistence::UserDuelTask> task = DuelingClubController::CurrentTask();
    const DuelingClubController* duel = DuelingClubController::Instance();
    // No task and a task not yet started look the same: dashes for both players and the search
    // button on offer.
    if (!task || !task->isStart) {
        set("Text:DuelingClub:Task", engine::Localization::Text("ui:duel:noTask"));
        set("Text:DuelingClub:Player", "-");
        set("Text:DuelingClub:Rival", "-");
        if (ui::UIWidget* search = _uiWindow->GetWidgetById("Button:Search:Duel")) search->Show("visible");
        return;
    }
    const std::string key = kTaskTextPrefix + std::to_string(static_cast<int>(task->_DuelTypeTask));
    std::string text = engine::Localization::Text(key);
    // Only the first mark is replaced: with a Count of 5, "Win {0} games" becomes "Win 5 games". A
    // text without the mark stays as it is.
    if (const auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, std::to_string(task->Count));
    set("Text:DuelingClub:Task", text);
    set("Text:DuelingClub:Player", std::to_string(task->CurrentCount) + "/" + std::to_string(task->Count));
    set("Text:DuelingClub:Rival",
        std::to_string(duel ? duel->BotResult() : 0) + "/" + std::to_string(task->Count));
    // Search does not ask whether a task is running; hiding the button here keeps the player from
    // starting another over it.
    if (ui::UIWidget* search = _uiWindow->GetWidgetById("Button:Search:Duel")) search->Show("hidden");
}

void WindowDuelingClub::Search() {
    engine::SoundManager::PlayEffect(kClick);
    if (DuelingClubController* duel = DuelingClubController::Instance()) {
        duel->CreateTask();
        duel->UpdateTaskValue();
    }
    Refresh();
}

void WindowDuelingClub::ExitAction() {
    if (!_uiWindow) return;
    engine::SoundManager::PlayEffect(kClick);
    _uiWindow->Show("hidden");
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
    // When set, the callback takes the place of the lookup below, so the inventory is opened by
    // one path only.
    if (openInventory) {
        openInventory();
        return;
    }
    ui::WindowController* windows = ui::WindowController::Instance();
    // This window is already hidden by now, so a failed lookup leaves a warning and no inventory.
    try {
        if (ui::UIWindow* inventory = windows->GetWindow("Window:Inventory")) inventory->Show("visible");
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("WindowDuelingClub: no inventory window: ") + e.what());
    }
}

}  // namespace missions
