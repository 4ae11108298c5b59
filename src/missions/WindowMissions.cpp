// WindowMissions: the missions window.
#include "missions/WindowMissions.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/CustomInputManager.h"
#include "economy/RewardController.h"
#include "economy/TimerManager.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/RoutineWaits.h"
#include "engine/SoundManager.h"
#include "missions/MissionsController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticEvents.h"
#include "ui/TemplateLoader.h"
#include "ui/UIProgressBar.h"
#include "ui/WindowController.h"

namespace missions {
namespace {

using persistence::SaveController;
constexpr const char* kClick = "ClickDefault_1";
// Rows are placed by hand at this pitch: the first at 0, the second at -180, the third at -360.
constexpr float kRowHeight = 180.0f;

// Both arguments are taken by value so that they live in the coroutine's frame during the wait;
// references could dangle by the time the action runs.
engine::Routine WaitThen(double delay, std::function<void()> action) {
    co_await engine::WaitForSeconds(delay);
    action();
}

// Step k of `steps`, clamped to the list; a zero step when it is empty.
persistence::ImprovementSetting StepAt(const std::vector<persistence::ImprovementSetting>& steps, int k) {
    // Must come before the clamp, whose upper bound would be -1 for an empty list, below its lower
    // bound. With three steps, k = -1 gives step 0 and k = 5 gives step 2.
    if (steps.empty()) return {};
    return steps[static_cast<std::size_t>(std::clamp(k, 0, static_cast<int>(steps.size()) - 1))];
}

}  // namespace

void WindowMissions::Register(ui::TemplateBuilder& builder) {
    builder.RegisterBehaviour(kBehaviourName, [](engine::GameObject& o) { o.AddComponent<WindowMissions>(); });
}

// ---- Elements --------------------------------------------------------------------

ui::UIWidget* WindowMissions::Widget(const std::string& id) const {
    // A missing window and an unknown id both end as null with a log line, so callers have one
    // thing to test.
    ui::UIWidget* widget = _uiWindow ? _uiWindow->GetWidgetById(id) : nullptr;
    if (widget == nullptr) engine::Log::Error("WindowMissions: the window has no element '" + id + "'");
    return widget;
}

engine::TextLabel* WindowMissions::Text(const std::string& id) const {
    engine::TextLabel* label = _uiWindow ? _uiWindow->GetTextByName(id) : nullptr;
    if (label == nullptr) engine::Log::Error("WindowMissions: the window has no label '" + id + "'");
    return label;
}

void WindowMissions::OnClick(const std::string& id, std::function<void()> handler) {
    ui::UIWidget* widget = Widget(id);
    auto* button = widget ? widget->GetGameObject().GetComponent<engine::Button>() : nullptr;
    if (button == nullptr) return;
    // The handlers passed in by FindElements capture the bare this; testing the reference first
    // keeps them from running once the window is gone.
    const engine::Ref<WindowMissions> self(this);
    button->AddListener([self, handler = std::move(handler)] {
        if (self.Get() != nullptr) handler();
    });
}

// Runs once, from the first Init: finds the rows container and the row template that
// UpdateMissionValue needs, binds the buttons and connects the window to the controller.
void WindowMissions::FindElements() {
    if (!_uiWindow) _uiWindow = GetGameObject().GetComponent<ui::UIWindow>();
    if (!_uiWindow) {
        engine::Log::Error("WindowMissions: no UIWindow on the object");
        return;
    }
    _uiWindow->Init();
    if (ui::UIWidget* items = Widget("Root:Missions:ItemsContainer")) _scrollRect = &items->GetGameObject();
    _missionItemPref = ui::TemplateLoader::LoadOrLog(engine::Application::AssetsPath() / "templates" / kRowTemplate);
    OnClick("Button:DuelingClub:Close", [this] { Exit(); });
    OnClick("Button:Missions:Upgrade:Duration", [this] { BuyUpgrade(false); });
    OnClick("Button:Missions:Upgrade:Multiplier", [this] { BuyUpgrade(true); });
    OnClick("Button:MissionItem:TrophyMultiplier:Buy", [this] { BuyTrophyMultiplier(); });
    OnClick("Button:Missions:Collect:Starscatcher", [this] {
        engine::SoundManager::PlayEffect(kClick);
        if (ui::UIWidget* notice = Widget("Widget:Missions:StarscatcherReward")) notice->Show("hidden");
    });
    if (MissionsController* controller = MissionsController::Instance()) {
        const engine::Ref<WindowMissions> self(this);
        // AddListener only appends, so a second pass would send each tick to ViewTime twice; the
        // _found flag in Init prevents that.
        controller->Multiplier().AddListener([self](float seconds) {
            if (WindowMissions* window = self.Get()) window->ViewTime(seconds);
        });
        controller->SetViewStartTimer([self] {
            if (WindowMissions* window = self.Get()) window->ViewStartTimer();
        });
    }
}

// ---- Opening ----------------------------------------------------------------------

void WindowMissions::Init() {
    // At the first opening the window may not be known yet; the steps are still computed, and the
    // upgrade buttons are then set when UpdateUI repeats this call below.
    InitUpgrade();
    if (!_found) {
        _found = true;
        isInit = true;
        FindElements();
    }
    if (!_uiWindow) return;
    // Comes before the rows are built, since UpdateMissionValue takes its missions from the
    // controller.
    if (MissionsController* controller = MissionsController::Instance()) controller->Init();
    UpdateMissionValue();
    UpdateUI();
}

void WindowMissions::Open() {
    Init();
    if (_uiWindow) _uiWindow->Show("visible");
}

bool WindowMissions::IsOpen() const { return _uiWindow && _uiWindow->IsActivateWindow(); }

// Reads the settings afresh and works out, for each of the two upgrades, the step in force, the
// next one and the highest index that can be bought. Container 1 holds the duration steps and
// container 0 the multiplier steps. Display and buying both call this first, so they work from the
// saved indices of that moment.
void WindowMissions::InitUpgrade() {
    mainContainer = MissionsController::StarCatcherSettings();
    auto steps = [this](std::size_t container) -> const std::vector<persistence::ImprovementSetting>& {
        // The lambda returns a reference, so the empty list for a missing container has to outlive
        // the call.
        static const std::vector<persistence::ImprovementSetting> none;
        return mainContainer._Containers.size() > container ? mainContainer._Containers[container].improvement : none;
    };
    auto prepare = [&](std::size_t container, int k, persistence::ImprovementSetting& next,
                       persistence::ImprovementSetting& old, int& nextIndex, const char* button) {
        const auto& list = steps(container);
        const int n = static_cast<int>(list.size());
        // With 4 steps, index 1 gives step 1 as old and step 2 as next; index 3 gives step 3 for
        // both and hides the button. With no steps n - 1 is -1, StepAt returns zero steps and the
        // next index becomes -1.
        const bool more = k + 1 <= n - 1;
        next = StepAt(list, more ? k + 1 : n - 1);
        old = StepAt(list, more ? k : n - 1);
        nextIndex = more ? k + 1 : n - 1;
        if (_uiWindow)
            if (ui::UIWidget* widget = _uiWindow->GetWidgetById(button)) widget->Show(more ? "visible" : "hidden");
    };
    prepare(1, SaveController::GetUpgradeDurationIndex(), MainNextDuration, MainOldDuration, _nextDurationIndex,
            "Button:Missions:Upgrade:Duration");
    prepare(0, SaveController::GetUpgradeMultiplierIndex(), MainNextMulti, MainOldMulti, _nextMultiIndex,
            "Button:Missions:Upgrade:Multiplier");
}

// ---- Rows -------------------------------------------------------------------------------

engine::RoutineHandle WindowMissions::Wait(float delay, std::function<void()> action) {
    return StartRoutine(WaitThen(delay, std::move(action)));
}

// A handle that was never set, or whose wait has already ended, is ignored, so callers need not
// check it first.
void WindowMissions::StopWait(engine::RoutineHandle handle) {
    if (handle.Valid() && IsRoutineRunning(handle)) StopRoutine(handle);
}

// Null both for a mission without an entry and for one whose row object is gone;
// UpdateMissionValue builds a new row in either case and overwrites the entry.
MissionItem* WindowMissions::RowOf(const IMission* mission) const {
    const auto it = _ViewMissions.find(mission);
    return it == _ViewMissions.end() ? nullptr : it->second.Get();
}

// Gives each current mission a row, reusing the one already in _ViewMissions, and loads the
// mission into it. Besides the first opening it runs at every later Init, so rows persist between
// openings and only their data is loaded again.
void WindowMissions::UpdateMissionValue() {
    if (economy::TimerManager* timers = economy::TimerManager::Instance()) timers->ForceReload();
    MissionsController* controller = MissionsController::Instance();
    if (controller == nullptr) return;
    float delay = StartDelay;
    bool created = false;
    // Held by value, so a change to the controller's own list while rows load does not disturb the
    // loop.
    const std::vector<IMission*> list = controller->GetCurrentMission();
    for (IMission* mission : list) {
        MissionItem* row = RowOf(mission);
        if (row == nullptr) {
            if (!_missionItemPref || !_scrollRect) {
                engine::Log::Error("WindowMissions: no row template or rows container");
                return;
            }
            engine::GameObject& object =
                ui::WindowController::Instance()->Builder().Instantiate(*_missionItemPref, _scrollRect.Get());
            row = object.GetComponent<MissionItem>();
            // The behaviour is added by hand when the template did not bring it along.
            if (row == nullptr) row = &object.AddComponent<MissionItem>();
            _ViewMissions[mission] = row;
            created = true;
        }
        // Completed missions that are neither viewed nor given get growing delays, StartDelay for
        // the first and DelayStep more for each one after it, so that they follow one another. The
        // rest load without delay and do not use up a step.
        if (mission->IsComplete() && !mission->IsView() && !mission->isGive()) {
            row->LoadData(delay, mission, this);
            delay += DelayStep;
        } else {
            row->LoadData(0.0f, mission, this);
        }
    }
    if (auto* input = core::CustomInputManager::Instance()) {
        const engine::Ref<WindowMissions> self(this);
        input->SetBackButtonAction([self] {
            if (WindowMissions* window = self.Get()) window->Exit();
        });
    }
    controller->AddNew(false);
    // Placement is needed only when a row was added. It uses the list fetched before AddNew, which
    // is the one the loop above built rows for.
    if (created) UpdateIndex(list);
}

void WindowMissions::UpdateIndex(const std::vector<IMission*>& missions) {
    // The slot follows the mission's index, not the number of rows: a mission without a row leaves
    // a gap, and the one after it keeps its own height.
    for (std::size_t i = 0; i < missions.size(); ++i)
        if (MissionItem* row = RowOf(missions[i]))
            if (auto* rect = row->GetGameObject().GetComponent<engine::RectTransform>())
                rect->anchoredPosition = {0.0f, -kRowHeight * static_cast<float>(i)};
}

// Removes the row object and the map entry together. The key is the mission's address, so an entry
// left behind could later be matched by another mission at the same address.
void WindowMissions::DeleteObject(IMission* mission) {
    const auto it = _ViewMissions.find(mission);
    if (it == _ViewMissions.end()) return;
    if (MissionItem* row = it->second.Get()) row->GetGameObject().Destroy();
    _ViewMissions.erase(it);
}

// ---- Display ------------------------------------------------------------------------------

std::string WindowMissions::Number(float value) {
    // The default stream format drops trailing zeros and keeps six significant digits: 2.0 becomes
    // "2" and 1.5 stays "1.5".
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string WindowMissions::DurationText(const persistence::ImprovementSetting& step) const {
    // The step is a factor on the default timer: with a default of 2 and a step of 1.5, GetTimeLoc
    // receives 10800.
    return persistence::Misc::GetTimeLoc(step.Improvement * static_cast<float>(mainContainer.StarscatcherDefaultTimer) *
                                         3600.0f);
}

void WindowMissions::SetText(const engine::Ref<engine::TextLabel>& label, const std::string& text) const {
    // Text has already logged a missing label, so it is skipped quietly here and the other texts
    // are still set.
    if (engine::TextLabel* l = label.Get()) l->text = text;
}

void WindowMissions::UpdateUI() {
    // Does nothing before the first Init, when there are no elements to fill.
    if (!_found || !_uiWindow) return;
    InitUpgrade();
    if (ui::UIWidget* trophy = Widget("Widget:Missions:TrophyMultiplier")) {
        trophy->Show("hidden");
        // The offer appears from the fourth completed mission on, as long as the multiplier is not
        // yet owned; otherwise it stays hidden from the line above.
        if (SaveController::GetCompleteMissions() > 3 && !MissionsController::HasTrophyMultiplier())
            trophy->Show("visible");
    }
    const int trophies = SaveController::GetTrophies();
    const float main = mainContainer.MainTrophies;
    SetText(Text("Text:Missions:Starscatcher:Progress"), std::to_string(trophies) + "/" + Number(main));
    // 150 trophies of 200 set 0.75 and 250 stay at 1. A goal of zero shows a full bar instead of
    // dividing by it.
    if (ui::UIProgressBar* bar = _uiWindow->GetProgressBar())
        bar->SetValue(main > 0.0f ? std::clamp(static_cast<float>(trophies) / main, 0.0f, 1.0f) : 1.0f);
    // Prices come from the next step, while the values below show the step in force. At the last
    // step both are the same, and the button with the price is hidden.
    SetText(Text("Text:Missions:Upgrade:Duration:Price"), "<sprite name=coin_1> " + Number(MainNextDuration.price));
    SetText(Text("Text:Missions:Upgrade:Multipkier:Price"), "<sprite name=coin_1> " + Number(MainNextMulti.price));
    SetText(Text("Text:Missions:Duration:Value"), DurationText(MainOldDuration));
    SetText(Text("Text:Missions:Multiplier:Value"), "x" + Number(MainOldMulti.Improvement));
    if (ui::UIWidget* timer = Widget("Widget:Missions:Starcatcher:Timer"))
        timer->Show(MissionsController::IsMultiplierRunning() ? "visible" : "hidden");
    SetText(Text("Text:Missions:CoinsCounter"), std::to_string(SaveController::GetCoins()));
}

// ---- Buying ----------------------------------------------------------------------------------

void WindowMissions::BuyUpgrade(bool multiplier) {
    engine::SoundManager::PlayEffect(kClick);
    // Refreshes the steps and indices so that price and limit match what is saved at the time of
    // the click.
    InitUpgrade();
    const float price = multiplier ? MainNextMulti.price : MainNextDuration.price;
    // The fraction is cut once, and the same amount is tested, charged and passed to
    // CheckPurchase: a price of 99.9 costs 99.
    const int cost = static_cast<int>(price);
    const int index = multiplier ? SaveController::GetUpgradeMultiplierIndex() : SaveController::GetUpgradeDurationIndex();
    const int last = multiplier ? _nextMultiIndex : _nextDurationIndex;
    // With 4 steps and index 3, 4 is above the last index 3 and nothing is charged. An empty list
    // gives -1 as the last index, which stops the purchase here too.
    if (index + 1 > last) {
        UpdateUI();  // already at the last step
        return;
    }
    if (static_cast<float>(cost) <= static_cast<float>(SaveController::GetCoins())) {
        SaveController::UpdateCoins(SaveController::GetCoins() - cost);
        // Comes after the coins are written, so the HUD can show the new balance. The window's own
        // service is preferred, and the controller's refresh is used when it is unset.
        if (_services.updateHud) _services.updateHud();
        else if (MissionsController* c = MissionsController::Instance()) c->RefreshHud();
        if (multiplier) SaveController::UpgradeMultiplier(index + 1);
        else SaveController::UpgradeDuration(index + 1);
        platform::AnalyticEvents::StarCatcherUpgrade(multiplier, index + 1);
    } else if (economy::RewardController* rewards = economy::RewardController::Instance()) {
        // With too few coins neither the balance nor the index changes here; the reward controller
        // is given the full cost, not the shortfall.
        rewards->CheckPurchase(cost);
    }
    UpdateUI();
}

void WindowMissions::BuyTrophyMultiplier() {
    engine::SoundManager::PlayEffect(kClick);
    // Saved before the rows rebuild their rewards below, so that they read the new state.
    SaveController::SetTrophyMultiplier();
    if (ui::UIWidget* trophy = Widget("Widget:Missions:TrophyMultiplier")) trophy->Show("hidden");
    // The rows' trophy views show the doubled amount from now on.
    for (auto& [mission, row] : _ViewMissions)
        if (MissionItem* r = row.Get()) r->CreateReward();
}

// ---- Star catcher -----------------------------------------------------------------------------

void WindowMissions::ViewStartTimer() {
    // The controller may call this before the window has ever been opened, so the elements are
    // looked up first.
    if (!_found) Init();
    InitUpgrade();
    if (ui::UIWidget* notice = Widget("Widget:Missions:StarscatcherReward")) notice->Show("visible");
    SetText(Text("Text:Missions:Duration:Value:Reward"), DurationText(MainOldDuration));
    SetText(Text("Text:Missions:Multiplier:Value:Reward"), "x" + Number(MainOldMulti.Improvement));
    SaveController::ActivateStarCatcher();
    // Read after the activation, so the event carries the value that this activation left behind.
    platform::AnalyticEvents::StarCatcherUsed(SaveController::GetActivateStarsCatcher());
}

void WindowMissions::ViewTime(float seconds) {
    // Ticks arrive whether or not the window is open; for a closed one both the text and the end
    // handling below are skipped.
    if (!IsOpen()) return;
    SetText(Text("Text:Missions:StarcatcherTimer"), persistence::Misc::GetTime(seconds));
    // The seconds come rounded, so 0.4 arrives as 0 and this branch can run on more than one tick
    // before the countdown itself ends.
    if (seconds <= 0.0f) {
        if (MissionsController* controller = MissionsController::Instance()) controller->CheckTrophies();
        UpdateUI();
    }
}

// ---- Closing ------------------------------------------------------------------------------------

void WindowMissions::Exit() {
    // Cleared at once rather than in the callback, so that the back key cannot start a second exit
    // during the transition.
    if (auto* input = core::CustomInputManager::Instance()) input->Clear();
    const engine::Ref<WindowMissions> self(this);
    // A transition may call this later, so it tests the reference and the window again instead of
    // relying on this.
    auto hide = [self] {
        WindowMissions* window = self.Get();
        if (window == nullptr || !window->_uiWindow) return;
        window->_uiWindow->Show("hidden");
        engine::SoundManager::PlayEffect(kClick);
    };
    MissionsController* controller = MissionsController::Instance();
    // One path runs: the window's own transition, else the controller's, else the window hides at
    // once without one.
    if (_services.showTransitionReverse) _services.showTransitionReverse(hide);
    else if (controller && controller->showTransitionReverse) controller->showTransitionReverse(hide);
    else hide();
}

}  // namespace missions
