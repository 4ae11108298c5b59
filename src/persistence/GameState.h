// GameState: the saved record of the player's progress. Owned by
// SaveController, which is the only writer; every other part reads and
// changes it through SaveController's operations.
//
// Amounts are kept as SafeInt text ("value:offset:mult"); times are unix
// seconds (-1: unset). Fields that a new record leaves absent are optional.
// The member names of both save files are exactly these field names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "persistence/SaveLocation.h"
#include "persistence/UserDuelTask.h"
#include "persistence/UserMissions.h"

namespace persistence {

enum class LoginType : std::int32_t { Anonymously = 0, Facebook = 1, None = 2 };

struct GameState {
    std::optional<std::string> LastWindow;
    std::optional<std::string> saveOpenLastCell;  // "<location id>:<cell index>"
    bool Sound = true;
    bool SoundSFX = true;
    std::string FacebookID;
    // Masked counter texts; absent (null) counts as a broken record.
    std::optional<std::string> Stars = std::string();
    std::optional<std::string> Coins = std::string();
    std::optional<std::string> FiftyFifty = std::string();
    std::optional<std::string> SaveLanguage;
    std::optional<std::string> Immunity = std::string();
    std::optional<std::string> Key = std::string();
    bool ImmunityOpen = false;
    bool ExtraTryOpen = false;
    bool FiftyFiftyOpen = false;
    bool isFirstLoad = false;
    std::optional<std::string> Energy = std::string();
    std::int32_t EnergyDate = 0;
    LoginType _LoginType = LoginType::Anonymously;
    std::int32_t TutorialStep = 0;
    bool TutorialComplete = false;
    std::vector<SaveLocation> _SaveLocations;
    std::int32_t quizCounter = 0;
    std::string OfferOpenLocation;
    std::vector<std::string> Frames;
    std::string CurrentFrame;
    bool IsLinkGoogleStore = false;
    bool IsLinkAppStore = false;
    bool EnergyBonus = false;
    bool Policy = false;
    std::int32_t RateDate = 0;   // set to the local clock by NewRecord()
    std::int32_t FirstDate = 0;  // set to the local clock by NewRecord()
    std::int32_t RateCount = 0;
    bool RateComplete = false;
    std::optional<UserDuelTask> _CurrentTask;
    std::int32_t DuelWins = 0;
    bool isFreeAD = true;
    std::optional<persistence::UserMissions> UserMissions;
    std::int32_t Trophies = 0;
    std::int32_t UpgradeDurationIndex = 0;
    std::int32_t UpgradeMultiplierIndex = 0;
    std::int32_t TimerMultiplierStars = 0;
    std::int32_t MissionComplete = 0;
    std::int32_t ExtraTry = 0;
    std::int32_t OfferKingTimer = -1;
    std::int32_t OfferHelloweenStartTimer = -1;
    std::int32_t OfferHelloweenEndTimer = -1;
    std::int32_t OfferHelloweenSaleEndTimer = -1;
    std::int32_t GetDefaulAvatarIndex = 0;
    bool MissionTutorial = false;
    std::int32_t AdsView = 0;
    std::int32_t ActivateStarsCatcher = 0;
    std::int32_t OfferBlackFridaySaleEndTimer = -1;
    // The trophy multiplier of the missions window is owned (mission
    // trophies count double). Missing from older files: not owned.
    bool TrophyMultiplier = false;
    // The offer packs bought (catalogue names, each once). Missing from
    // older files: none owned.
    std::vector<std::string> OwnedOffers;

    // A new record: the defaults above with RateDate and FirstDate at the
    // local clock's unix time. Also the base that readers fill, so a member
    // missing from a file reads as its new-record value.
    static GameState NewRecord();
};

// General JSON form (the backup file "backup.json").
void to_json(nlohmann::json& j, const GameState& s);
void from_json(const nlohmann::json& j, GameState& s);

}  // namespace persistence
