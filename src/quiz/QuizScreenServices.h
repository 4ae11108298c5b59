// QuizScreenServices: the calls of the quiz screen and its result dialogs
// into the parts of the game above the quiz module or not in it (missions,
// dueling club, tutorial, rating prompt, offers, map, avatars, the game
// controller's scene flow). The shell fills the table at start-up
// (ServiceWiring); an empty slot is a step whose part does not exist in this
// build: it is skipped, and an empty answer is false (a count is 0).
//
// Mission updates carry the update's family and the mission kind by the
// names the missions use ("answersCorrect_comeback", "quizVictory_clear"…);
// the missions decide from the result record whether an update counts.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "persistence/DuelTypeTask.h"
#include "persistence/QuizCompleteData.h"

namespace quiz {

// The families of mission updates the match sends.
enum class MissionUpdate { CorrectAnswer, Quiz, Collect, BonusUse };

struct QuizScreenServices {
    // ---- Missions (MissionsController) ----------------------------------------
    std::function<void(MissionUpdate family, const std::string& kind, const persistence::QuizCompleteData& data,
                       int value)>
        missionUpdate;
    std::function<bool()> missionsExist;           // missions exist for the current language
    std::function<bool()> isMissionComplete;       // a mission is complete, reward not taken
    // ---- Dueling club (DuelingClubController) ----------------------------------
    std::function<void(persistence::DuelTypeTask task, int value)> duelTask;
    // ---- Tutorial (TutorialController) -------------------------------------------
    std::function<int()> tutorialStep;             // the current tutorial step
    std::function<void()> startMissionsTutorial;
    std::function<void()> completeMatchStep;       // the tutorial's match step is done
    std::function<void()> tutorialUpdateState;     // after the reward dialog's quit
    // ---- Offers (OfferController) ------------------------------------------------
    std::function<bool()> isShowKingOffer;
    std::function<void()> showKingSaleOffer;
    std::function<void()> checkCustomOffer;
    // ---- Map (MapController) and rating prompt (RateController) -------------------
    std::function<bool()> mapHasStars;             // a cell the player's stars can open
    std::function<void()> updateAllLocations;
    std::function<bool(bool isWin)> rateCheck;     // the rating prompt is due
    // ---- Avatars (AvatarController) ------------------------------------------------
    std::function<void()> loadAvatars;             // puts every seat's picture on (SetPlayerIcon / SetUserIcon)
    std::function<void()> clearAvatars;            // forgets the match's opponents (the screen clears)
    // ---- Game controller --------------------------------------------------------------
    std::function<void(bool isWin)> switchToMap;
    std::function<void()> reloadMap;
    std::function<void()> openMission;
    std::function<void(bool on)> enableFade;
    std::function<void(std::function<void()>)> showTransitionReverse;
};

}  // namespace quiz
