// WindowDuelingClub: the dueling club window ("Window:DuelingClub"): the
// running task with the player's and the rival's progress, and the search
// button that starts a task ("Button:Search:Duel"). Closing ("Button:
// DuelingClub:Close", or the back key while "visible") returns to the
// inventory ("Window:Inventory").
//
// Created by the window registry; opened with Open from the inventory's
// dueling club button (GameController::OpenDuelingClub). The texts are
// refreshed at every opening and search. Main thread.
#pragma once

#include <functional>

#include "ui/TemplateBuilder.h"
#include "ui/WindowBase.h"

namespace missions {

class WindowDuelingClub : public ui::WindowBase {
public:
    static constexpr const char* kWindowId = "Window:DuelingClub";
    static constexpr const char* kBehaviourName = "WindowDuelingClub";
    static void Register(ui::TemplateBuilder& builder);

    // Opens the inventory on closing (its refresh, the transition and the
    // extra-try countdown belong to it); unset: the inventory window is
    // shown "visible" when it exists.
    std::function<void()> openInventory;

    void Init() override;
    void Open();
    void Refresh();
    void Search();
    void ExitAction() override;

private:
    bool _found = false;
};

}  // namespace missions
