// StartupServices: the services the start-up routine and the pause and
// resume handlers call, as a table of operations.
//
// The game controller polls requests instead of awaiting callbacks: each
// request has a "done already" flag, an operation that issues it (setting
// its status to Start at once, later to Complete or Fail from a callback on
// the main thread) and its status. The sign-in service is the same shape.
// The other slots are plain steps of start-up, pause and resume.
//
// GameController::Configure takes the table; ConnectServices (in
// ServiceWiring.h) fills it from the game's controllers. An empty slot is a
// step whose service does not exist in this build: it is skipped, and an
// empty status reads NonStart, so its polling loop ends at once and the
// start-up goes on. Tests fill slots with scripted services.
#pragma once

#include <functional>

#include "core/TaskStatus.h"

namespace shell {

struct StartupServices {
    struct Request {
        std::function<bool()> isDone;              // IsInitFireBase / IsLoadData / IsLoadServerTime
        std::function<void()> start;               // issues the request
        std::function<core::TaskStatus()> status;  // its status

        [[nodiscard]] bool Done() const { return isDone && isDone(); }
        void Start() const {
            if (start) start();
        }
        [[nodiscard]] core::TaskStatus Status() const { return status ? status() : core::TaskStatus::NonStart; }
    };

    Request cloud;       // the cloud database connection (InitFireBase)
    Request userData;    // the user's cloud node (InitUserData)
    Request serverTime;  // the server clock (LoadServerTime)

    // Sign-in: the silent first attempt, the anonymous fallback, its status.
    std::function<void()> initializeAuth;
    std::function<void()> anonymousLogin;
    std::function<core::TaskStatus()> authStatus;

    // Plain start-up steps, in the order they run.
    std::function<void()> initSocial;        // social SDK and login adapter
    std::function<void()> initLanguage;      // the interface language
    std::function<void()> createRewards;     // the reward controller
    std::function<void()> initCollections;   // the collection controller
    std::function<void()> checkLink;         // linked accounts
    // Entering the map.
    std::function<void()> loadEnergyData;    // the energy countdown
    // Missions: started on entering the map; the HUD's mission badges.
    std::function<void()> initMissions;
    std::function<bool()> isCompleteMissions;  // a mission is complete, reward not taken
    std::function<bool()> missionsAddNew;      // the new-mission badge is up
    std::function<void()> openMissions;        // opens the missions window
    std::function<void()> initDuelingClub;     // the dueling club, at the end of start-up

    // Pause and resume steps.
    std::function<void()> setTime;           // records a running match's moment
    std::function<void()> checkIntent;       // the notification that opened the app
    std::function<void()> checkPlayer;       // stays in the match or is removed
    std::function<void()> timersPause;       // countdowns reloaded from their deadlines

    [[nodiscard]] core::TaskStatus AuthStatus() const {
        return authStatus ? authStatus() : core::TaskStatus::NonStart;
    }
};

}  // namespace shell
