// WindowMissions: the missions window ("Window:Missions"): the three
// missions as rows (MissionItem), the star catcher's trophy gauge and the
// timer of a running star-multiplier period, the two coin upgrades
// (duration, multiplier), the trophy multiplier and the notice shown when
// a period starts.
//
// Created by the window registry at MissionsController::Init (hidden) and
// opened by the HUD's missions button (Open). The rows live in the window
// between openings; a row whose mission's rest ends replaces it through the
// controller, also while the window is closed. Main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/TextLabel.h"
#include "missions/IMission.h"
#include "missions/MissionItem.h"
#include "persistence/StarsCatcherSettings.h"
#include "ui/ObjectTemplate.h"
#include "ui/TemplateBuilder.h"
#include "ui/UIWidget.h"
#include "ui/WindowBase.h"

namespace missions {

class WindowMissions : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:Missions";
    static constexpr const char* kBehaviourName = "WindowMissions";
    static constexpr const char* kRowTemplate = "MissionItem.json";
    static constexpr float StartDelay = 0.5f;
    static constexpr float DelayStep = 0.2f;

    struct Services {
        std::function<void(std::function<void()>)> showTransitionReverse;  // the screen transition back
        std::function<void()> updateHud;
    };

    static void Register(ui::TemplateBuilder& builder);
    void SetServices(Services services) { _services = std::move(services); }

    // Prepares or refreshes the window (every opening).
    void Init() override;
    // Init, then "visible".
    void Open();
    void InitUpgrade();
    void UpdateMissionValue();
    void UpdateUI();
    void UpdateIndex(const std::vector<IMission*>& missions);
    void DeleteObject(IMission* mission);
    void ViewStartTimer();
    void ViewTime(float seconds);
    void Exit();
    void ExitAction() override { Exit(); }

    // The upgrade buttons: buys the next step when the coins suffice,
    // otherwise opens the no-coins dialog with its price.
    void BuyUpgrade(bool multiplier);
    void BuyTrophyMultiplier();

    [[nodiscard]] bool IsOpen() const;
    [[nodiscard]] MissionItem* RowOf(const IMission* mission) const;
    // Starts a stepwise wait on the window (kept while rows hide).
    engine::RoutineHandle Wait(float delay, std::function<void()> action);
    void StopWait(engine::RoutineHandle handle);
    // Developer buttons on the rows.
    bool developerTools = false;

private:
    void FindElements();
    void OnClick(const std::string& id, std::function<void()> handler);
    ui::UIWidget* Widget(const std::string& id) const;
    void SetText(const engine::Ref<engine::TextLabel>& label, const std::string& text) const;
    engine::TextLabel* Text(const std::string& id) const;
    [[nodiscard]] std::string DurationText(const persistence::ImprovementSetting& step) const;
    static std::string Number(float value);

    Services _services;
    bool _found = false;
    ui::TemplatePtr _missionItemPref;
    engine::Ref<engine::GameObject> _scrollRect;
    std::map<const IMission*, engine::Ref<MissionItem>> _ViewMissions;
    persistence::ImprovementSetting MainNextDuration, MainOldDuration, MainNextMulti, MainOldMulti;
    persistence::MainContainer mainContainer;
    int _nextDurationIndex = 0;
    int _nextMultiIndex = 0;
};

}  // namespace missions
