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
// start-up goes on. Tests fill slots with scripted services. Since an empty
// slot fails silently, MissingHooks names those this build needs, and the
// wiring logs them at the end of start-up.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    std::function<void()> previewLanguage;   // at wake-up: the device's language for the loading screen
    std::function<void()> initSocial;        // social SDK and login adapter
    std::function<void()> initLanguage;      // the interface language
    std::function<void()> createRewards;     // the reward controller
    std::function<void()> initCollections;   // the collection controller
    std::function<void()> checkLink;         // linked accounts
    std::function<void()> initAds;           // the rewarded ads (the first ad loads)
    std::function<void()> initNotifications; // the local reminders (schedule replaced)
    // Entering the map.
    std::function<void()> loadEnergyData;    // the energy countdown
    // Missions: started on entering the map; the HUD's mission badges.
    std::function<void()> initMissions;
    std::function<bool()> isCompleteMissions;  // a mission is complete, reward not taken
    std::function<bool()> missionsAddNew;      // the new-mission badge is up
    std::function<void()> openMissions;        // opens the missions window
    std::function<void()> initDuelingClub;     // the dueling club, at the end of start-up
    // Offers: started at the end of start-up, then the start-up offer.
    std::function<void()> initOffers;
    std::function<void()> showOffers;

    // Pause and resume steps.
    std::function<void()> setTime;           // records a running match's moment
    std::function<void()> checkIntent;       // the notification that opened the app
    std::function<void()> checkPlayer;       // stays in the match or is removed
    std::function<void()> timersPause;       // countdowns reloaded from their deadlines

    // Names of the empty slots this build needs.
    [[nodiscard]] std::vector<std::string> MissingHooks() const {
        std::vector<std::string> missing;
        const auto need = [&missing](bool set, const char* name) {
            if (!set) missing.emplace_back(name);
        };
        for (const auto& [request, name] : {std::pair{&cloud, "cloud"}, {&userData, "userData"}, {&serverTime, "serverTime"}}) {
            need(request->isDone && request->start && request->status, name);
        }
        need(static_cast<bool>(initializeAuth), "initializeAuth");
        need(static_cast<bool>(anonymousLogin), "anonymousLogin");
        need(static_cast<bool>(authStatus), "authStatus");
        need(static_cast<bool>(previewLanguage), "previewLanguage");
        need(static_cast<bool>(initSocial), "initSocial");
        need(static_cast<bool>(initLanguage), "initLanguage");
        need(static_cast<bool>(createRewards), "createRewards");
        need(static_cast<bool>(initCollections), "initCollections");
        need(static_cast<bool>(checkLink), "checkLink");
        need(static_cast<bool>(initAds), "initAds");
        need(static_cast<bool>(initNotifications), "initNotifications");
        need(static_cast<bool>(checkIntent), "checkIntent");
        need(static_cast<bool>(loadEnergyData), "loadEnergyData");
        need(static_cast<bool>(setTime), "setTime");
        need(static_cast<bool>(checkPlayer), "checkPlayer");
        need(static_cast<bool>(timersPause), "timersPause");
        return missing;
    }

    [[nodiscard]] core::TaskStatus AuthStatus() const {
        return authStatus ? authStatus() : core::TaskStatus::NonStart;
    }
};

}  // namespace shell
