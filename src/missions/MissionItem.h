// MissionItem: one row of the missions window: the goal text, progress,
// reward and trophies of a mission; collecting it; the rest's remaining
// time with the skip button; and, when the rest ends, the replacement of
// the mission (through MissionsController). Row states "progress",
// "reward", "complete", "wait"; switch widget states "show:reward",
// "show:task".
//
// A component on the row template ("MissionItem.json"), created and
// destroyed by WindowMissions, which calls LoadData at every refresh. The
// row listens to its mission's countdown while the mission rests. Delayed
// state changes run on the missions window, so they go on while the row
// is hidden. Main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/TextLabel.h"
#include "missions/IMission.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/UIWindow.h"

namespace missions {

class WindowMissions;
class MissionBase;

class MissionItem : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "MissionItem";
    static void Register(ui::TemplateBuilder& builder);

    // Once: the row window, its elements, the buttons.
    void Init();
    // Shows `mission`; a complete mission not yet viewed changes to
    // "reward" after `delay` seconds.
    void LoadData(float delay, IMission* mission, WindowMissions* window);
    void CreateReward();
    // Attaches the row's listener to the mission's countdown.
    void Subscribe();
    // Detaches it.
    void ForceClear();
    // The rest is over (or skipped): the mission is replaced and this row
    // removed; `addNew` raises the new-mission badge.
    void Delete(bool addNew);
    // The countdown listener.
    void ViewTime(float seconds);
    void DebugToolBar();

    // The buttons.
    void Collect();
    void SpeedUp();
    void Switch();

    [[nodiscard]] ui::UIWindow* Window() const { return _uiWindow.Get(); }
    [[nodiscard]] IMission* Mission() const { return _currentMission; }
    [[nodiscard]] bool IsDestroy() const { return isDestroy; }

private:
    void OnClick(const std::string& id, std::function<void()> handler);
    void ShowLater(float delay, const std::string& state);
    void StopPending();
    [[nodiscard]] MissionBase* Timer() const;

    engine::Ref<ui::UIWindow> _uiWindow;
    engine::Ref<engine::GameObject> _rewardRoot;
    engine::Ref<ui::UIWidget> SwitchTaskWidget;
    engine::Ref<engine::TextLabel> WaitingTimer;
    engine::Ref<engine::TextLabel> ProgressCounter;
    engine::Ref<engine::TextLabel> MissionDescription;
    engine::Ref<ui::UIWidget> TestComplete;
    engine::Ref<ui::UIWidget> TestForceComplete;
    bool isInit = false;
    IMission* _currentMission = nullptr;
    bool isDestroy = false;
    engine::RoutineHandle WaiteEnumerator{};
    bool _pending = false;
    engine::Ref<WindowMissions> windowMissions;
};

}  // namespace missions
