// MissionItem: one row of the missions window.
#include "missions/MissionItem.h"

#include <algorithm>

#include "economy/CollectionController.h"
#include "economy/RewardController.h"
#include "economy/RewardItem.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"
#include "missions/MissionBase.h"
#include "missions/MissionsController.h"
#include "missions/WindowMissions.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/UIProgressBar.h"
#include "ui/WindowController.h"

namespace missions {
namespace {

using persistence::SaveController;
// Binds a mission to its row in the window. LoadData fills the texts and picks the visible state:
// progress, reward, or wait while the mission rests. Collect pays the mission and listens to its
// countdown; each tick reaches ViewTime, which ends in Delete when the time is up. The mission is
// held as a plain pointer, so Delete clears it before the mission is retired. Delayed states and
// callbacks check that the row still exists before touching it.
constexpr const char* kClick = "ClickDefault_1";
// The goal texts are "Missions/" followed by the mission's text key.
constexpr const char* kGoalTextPrefix = "Missions/";

// "{0}" and "{1}" of a goal text.
std::string Format(std::string text, int goal, int second) {
    // The search goes on after the inserted value, so replaced text is not scanned again. With
    // goal 5 and second value 10, "{0} of {1}" becomes "5 of 10".
    auto replace = [&text](const std::string& mark, const std::string& value) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    };
    replace("{0}", std::to_string(goal));
    replace("{1}", std::to_string(second));
    return text;
}

}  // namespace

void MissionItem::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<MissionItem>(); });
}

void MissionItem::Init() {
    if (isInit) return;
    // Set before anything can fail, so setup runs once. A second pass would add the button
    // listeners again and make one click act twice.
    isInit = true;
    _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("MissionItem on '" + GetGameObject().Name() + "': no UIWindow on the row");
        return;
    }
    _uiWindow->Init();
    // When this container is missing, _rewardRoot stays empty and CreateReward builds nothing.
    if (ui::UIWidget* root = _uiWindow->GetWidgetById("Root:MissionItem:RewardContainer"))
        _rewardRoot = &root->GetGameObject();
    SwitchTaskWidget = _uiWindow->GetWidgetById("Button:MissionItem:SwitchTask");
    WaitingTimer = _uiWindow->GetTextByName("Text:MissionItem:WaitingTimer");
    ProgressCounter = _uiWindow->GetTextByName("Text:MissionItem:ProgressCounter");
    MissionDescription = _uiWindow->GetTextByName("Text:MissionItem:MissionDescription");
    TestComplete = _uiWindow->GetWidgetById("TestComplete");
    TestForceComplete = _uiWindow->GetWidgetById("TestForceComplete");
    // The system message window is made now, so the skip button can use it.
    try {
        if (ui::UIWindow* message = ui::WindowController::Instance()->GetWindow("Window:SystemMessage"))
            message->Create();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("MissionItem: no system message window: ") + e.what());
    }
    OnClick("Button:MissionItem:CollectReward", [this] { Collect(); });
    OnClick("Button:MissionItem:SpeedUp", [this] { SpeedUp(); });
    OnClick("Button:MissionItem:SwitchTask", [this] { Switch(); });
    OnClick("TestComplete", [this] { Delete(false); });
    // Raises the progress alone; nothing is paid until the reward is collected. AddNew is given
    // the controller's own present flag.
    OnClick("TestForceComplete", [this] {
        if (_currentMission == nullptr) return;
        _currentMission->ForceComplete();
        if (MissionsController* c = MissionsController::Instance()) c->AddNew(c->isAddNew());
    });
}

void MissionItem::OnClick(const std::string& id, std::function<void()> handler) {
    ui::UIWidget* widget = _uiWindow ? _uiWindow->GetWidgetById(id) : nullptr;
    auto* button = widget ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) {
        engine::Log::Error("MissionItem: the row has no button '" + id + "'");
        return;
    }
    // The listener checks this reference on every click, so a click after the row is gone plays no
    // sound and runs no handler.
    const engine::Ref<MissionItem> self(this);
    button->AddListener([self, handler = std::move(handler)] {
        if (self.Get() == nullptr) return;
        engine::SoundManager::PlayEffect(kClick);
        handler();
    });
}

// The countdown listener belongs to MissionBase, not to IMission, hence the cast. The result is
// null for no mission and for one not built on MissionBase, so callers test it.
MissionBase* MissionItem::Timer() const { return dynamic_cast<MissionBase*>(_currentMission); }

// Can be called again for the same row; setup and reward icons are made once, while texts, bar and
// state are set anew.
void MissionItem::LoadData(float delay, IMission* mission, WindowMissions* window) {
    Init();
    _currentMission = mission;
    windowMissions = window;
    if (mission == nullptr || !_uiWindow) return;
    const auto& targets = mission->GetTaskCount();
    const int goal = targets.empty() ? 0 : targets[0];
    const int second = targets.size() < 2 ? 0 : targets[1];
    if (ProgressCounter) ProgressCounter->text = std::to_string(mission->GetCurrent()) + "/" + std::to_string(goal);
    if (MissionDescription)
        MissionDescription->text =
            Format(engine::Localization::Text(kGoalTextPrefix + mission->GetLocalizeID()), goal, second);
    // 3 of 5 gives 0.6, and progress beyond the goal stays at 1. A goal of 0 shows a full bar and
    // avoids the division.
    if (ui::UIProgressBar* bar = _uiWindow->GetProgressBar())
        bar->SetValue(goal > 0 ? std::clamp(static_cast<float>(mission->GetCurrent()) / goal, 0.0f, 1.0f) : 1.0f);
    // Cancels the previous load's delayed state, which could otherwise replace the one chosen
    // below.
    StopPending();
    // Tested first because a collected mission keeps its progress and so still counts as complete.
    if (mission->isGive()) {
        Subscribe();
        ShowLater(0.5f, "wait");
    } else if (!mission->IsComplete()) {
        _uiWindow->Show("progress");
    } else if (mission->IsView()) {
        ShowLater(0.0f, "reward");
    } else {
        // The caller's delay applies to the first showing. Marking the mission as seen makes later
        // loads take the branch above with no delay.
        mission->SetView();
        ShowLater(delay, "reward");
    }
    DebugToolBar();
    CreateReward();
}

// Without a window there is nothing to run the wait, so the state is shown at once.
void MissionItem::ShowLater(float delay, const std::string& state) {
    WindowMissions* window = windowMissions.Get();
    if (window == nullptr) {
        _uiWindow->Show(state);
        return;
    }
    const engine::Ref<MissionItem> self(this);
    // Set before Wait, so the flag would end up right even if the callback ran inside that call.
    _pending = true;
    WaiteEnumerator = window->Wait(delay, [self, state] {
        MissionItem* row = self.Get();
        if (row == nullptr || !row->_uiWindow) return;
        row->_pending = false;
        row->_uiWindow->Show(state);
    });
}

// The flag tells whether WaiteEnumerator belongs to a wait still outstanding; the callback clears
// it when the wait has run.
void MissionItem::StopPending() {
    if (!_pending) return;
    _pending = false;
    if (WindowMissions* window = windowMissions.Get()) window->StopWait(WaiteEnumerator);
}

void MissionItem::DebugToolBar() {
    // A row without a window hides the developer buttons.
    const bool on = windowMissions.Get() != nullptr && windowMissions->developerTools;
    for (const auto& w : {TestComplete, TestForceComplete})
        if (ui::UIWidget* widget = w.Get()) widget->GetGameObject().SetActive(on);
}

void MissionItem::CreateReward() {
    engine::GameObject* root = _rewardRoot.Get();
    // Icons are built into an empty container only, so loading the row again does not double them.
    if (root == nullptr || _currentMission == nullptr || root->ChildCount() != 0) return;
    economy::CollectionController* collections = economy::CollectionController::Instance();
    if (collections == nullptr) return;
    ui::TemplateBuilder& builder = ui::WindowController::Instance()->Builder();
    int placed = 0;
    auto add = [&](persistence::bonuses bonus, int count) {
        const ui::TemplatePtr view = collections->GetRewardByType(bonus);
        // A reward type with no view is skipped before the position advances, so it leaves no gap.
        if (!view) return;
        engine::GameObject& object = builder.Instantiate(*view, root);
        if (auto* rect = object.GetComponent<engine::RectTransform>())
        {
            // Side by side from the container's left edge, at 0.6 of their size.
            const engine::RectTransform* box = engine::RectTransform::Of(*root);
            const float left = box != nullptr ? -box->Size().x * 0.5f : 0.0f;
            // In a container 400 wide the left edge is -200, which puts the icons at -155, -60 and
            // 35.
            rect->anchoredPosition = {left + 45.0f + 95.0f * static_cast<float>(placed), 0.0f};
            rect->localScale = {0.6f, 0.6f, 1.0f};
        }
        ++placed;
        if (auto* item = object.GetComponent<economy::RewardItem>()) {
            // Built under a hidden part of the row: the view's own lookup
            // of its amount label has not run yet.
            if (!item->_count) item->_count = object.GetComponentInChildren<engine::TextLabel>(true);
            item->SetCount(bonus, count);
        }
    };
    // Trophies go first and take the leftmost place. The amount comes from the same function that
    // Complete uses to pay, so the row shows what is given.
    add(persistence::bonuses::Trophies, MissionsController::TrophiesPaid(*_currentMission));
    for (const auto& reward : _currentMission->GetReward()) add(reward.bonus, reward.quantity);
}

// Result holds one listener, so this replaces an earlier one. The reference check turns ticks
// after the row's end into no-ops.
void MissionItem::Subscribe() {
    MissionBase* timer = Timer();
    if (timer == nullptr) return;
    const engine::Ref<MissionItem> self(this);
    timer->Result = [self](float seconds) {
        if (MissionItem* row = self.Get()) row->ViewTime(seconds);
    };
}

// Detaches the row alone; the mission's own countdown keeps running.
void MissionItem::ForceClear() {
    if (MissionBase* timer = Timer()) timer->Result = nullptr;
}

void MissionItem::Collect() {
    IMission* mission = _currentMission;
    // Stops a second press from applying the rewards again, since Complete marks the mission as
    // collected.
    if (mission == nullptr || !mission->IsComplete() || mission->isGive()) return;
    // Listening starts before Complete, which starts the countdown, so the row does not miss a
    // tick.
    Subscribe();
    mission->Complete();
    if (economy::RewardController* rewards = economy::RewardController::Instance()) {
        try {
            // Complete pays the trophies; the mission's other rewards are applied here. A refusal
            // is logged and the row still moves on to its rest.
            rewards->ApplyReward(mission->GetReward());
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("MissionItem: the mission's reward was refused: ") + e.what());
        }
    }
    MissionsController* controller = MissionsController::Instance();
    // Complete has saved already; this save comes after the rewards.
    if (controller) controller->Save();
    if (WindowMissions* window = windowMissions.Get()) {
        if (window->_uiWindow) window->UpdateUI();
    }
    if (controller) controller->AddNew(controller->isAddNew());  // refreshes the HUD
    // A reward state still waiting to appear would otherwise replace the wait state shown next.
    StopPending();
    _uiWindow->Show("wait");
    // When the completed count stands at 1, the row does not sit out the 8 hours: the next tick
    // removes it through ViewTime.
    if (SaveController::GetCompleteMissions() == 1) isDestroy = true;
}

void MissionItem::SpeedUp() {
    // No rewarded-video service is present in this build: the player is told
    // that no advertisement is available.
    if (ui::UIWindow* message = ui::WindowController::Instance()->GetWindow("Window:SystemMessage"))
        message->Show("visible:noAds");
    // Recorded whether or not the message window was found.
    platform::AnalyticEvents::NoAds();
}

// Flips a finished row between its reward and its task. In other states, such as progress or wait,
// the press changes nothing.
void MissionItem::Switch() {
    if (!_uiWindow) return;
    // This refers to the window's own string, which Show may change, so the comparison has to come
    // before the calls to Show.
    const std::string& state = _uiWindow->CurrentActiveState;
    if (state == "reward") {
        if (SwitchTaskWidget) SwitchTaskWidget->Show("show:reward");
        _uiWindow->Show("complete");
    } else if (state == "complete") {
        if (SwitchTaskWidget) SwitchTaskWidget->Show("show:task");
        _uiWindow->Show("reward");
    }
}

void MissionItem::ViewTime(float seconds) {
    if (isDestroy) {
        Delete(false);
        return;
    }
    // A closed window skips the text, but the end of the rest is still tested below.
    if (WindowMissions* window = windowMissions.Get(); window && window->IsOpen() && WaitingTimer)
        WaitingTimer->text = persistence::Misc::GetTime(seconds);
    // The seconds arrive rounded, halves to even, so a remaining 0.5 already reads as 0 and ends
    // the rest.
    if (seconds <= 0.0f) Delete(true);
}

// Retires the mission and removes its row; addNew also asks the controller for a new mission, as
// happens when a rest runs out.
void MissionItem::Delete(bool addNew) {
    // Must come before the pointer is cleared, because the listener is reached through the current
    // mission.
    ForceClear();
    StopPending();
    IMission* mission = _currentMission;
    // Cleared before the mission is retired, so a nested or repeated call finds nothing to delete.
    _currentMission = nullptr;
    if (mission == nullptr) return;
    MissionsController* controller = MissionsController::Instance();
    mission->Delete();
    if (controller) {
        controller->Save();
        if (addNew) controller->AddNew(true);
    }
    if (WindowMissions* window = windowMissions.Get()) {
        window->DeleteObject(mission);  // destroys this row at the end of the frame
        window->UpdateMissionValue();
    }
}

}  // namespace missions
