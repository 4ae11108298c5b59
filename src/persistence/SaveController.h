// SaveController: owner of the player's saved record (GameState) for the
// whole run, its two save files, loading with recovery, and every read and
// change of the record. Static; main thread only.
//
// Files (in Application::PersistentDataPath()):
//   "State.json"   compact member-ordered form, GameStateText  "(Default Save System)"
//   "backup.json"  indented general form, GameStateJson        "(New Save System)"
// Both hold the whole record and are replaced atomically (AtomicFile), each
// by its own writer, so one writer's fault cannot spoil both files.
//
// Loading (Load()): "State.json", then "backup.json" (also when "State.json"
// is missing), then a new game; an unreadable file is kept beside itself as
// "<name>.corrupt" before it is overwritten. Reads are capped at
// MaxFileBytes and nesting depth is capped by the readers.
//
// Change patterns (see docs/persistence.md):
//   G  guarded: CheckGameState(name) false (not loaded) -> nothing; else change + Save()
//   U  guard for its report and repair only; change + Save()
//   I  change + Save(), no guard
//   D  change + mark dirty; CheckSave() writes
//   M  masked counter: G or U, then store max(value, 0) masked afresh, refresh
//      the record's text, Save()
// Changes that need a record and find none (possible only before the first
// load) are logged and skipped; reads then answer the new-record defaults.
//
// Not here: what the fields mean to the game (the owning subsystems), the
// countdowns, the cloud copy of the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/GameState.h"
#include "persistence/Misc.h"
#include "persistence/SafeInt.h"
#include "persistence/UserData.h"

namespace persistence {

class SaveController {
public:
    SaveController() = delete;

    using GameState = persistence::GameState;
    using SaveLocation = persistence::SaveLocation;
    using UserDuelTask = persistence::UserDuelTask;
    using UserMissions = persistence::UserMissions;
    using SaveMission = persistence::SaveMission;
    using TargetsContainer = persistence::TargetsContainer;
    using LoginType = persistence::LoginType;
    using MissionType = persistence::MissionType;

    static constexpr std::size_t MaxFileBytes = 16u * 1024u * 1024u;

    // ---- Loading and saving ---------------------------------------------------
    // Start-up load with recovery; always ends with Save().
    static void Load();
    // Loads one file (newLoad: the backup reader). A missing file starts a new
    // game and succeeds. On failure: logged and reported, false.
    static bool Load(const std::filesystem::path& path, bool newLoad, std::string_view log);
    static void LoadNewGame();
    // Counters from the record in memory; raises IsLoad. False (reported) when
    // the record is none or a counter text is null.
    static bool LoadSettings();
    // Writes both files from the record. False when the record is none (then
    // reloaded) or either file could not be written (reported; the other file
    // is still written, the record in memory is unchanged).
    static bool Save();
    // Marks the record dirty; no write.
    static void SaveTheard();
    // Writes when loaded and dirty; a failed write stays dirty for the next call.
    static void CheckSave();
    // The guard of the change operations: false before loading; repairs a
    // vanished record by reloading.
    static bool CheckGameState(std::string_view Method);
    static std::filesystem::path GetPath();        // "State.json"
    static std::filesystem::path GetBackupPath();  // "backup.json"
    static bool IsLoad();

    // Called when recovery has to start a new game (drops the social-network
    // login). Empty by default.
    static void SetSocialLogout(std::function<void()> logout);
    [[nodiscard]] static bool HasSocialLogout();

    // Test only: forgets the record, counters, flags and hooks.
    static void ResetForTests();

    // ---- Masked counters (M) ----------------------------------------------------
    static int GetCoins();
    static void UpdateCoins(int newCoins);         // U
    static int GetStars();
    static void UpdateStars(int newStars);         // U
    static int GetEnergy();
    static void UpdateEnergy(int newValue);        // U
    static int GetKey();
    static void UpdateKeys(int newValue);          // G
    static int GetFiftyFifty();
    static void UpdateFiftyFifty(int newValue);    // G; unlocks the bonus first
    static int GetImunity();
    static void UpdateImunity(int value);          // G; unlocks the bonus first

    // ---- Other changes ------------------------------------------------------------
    static void UpgradeDuration(int newIndex);                   // G
    static void UpgradeMultiplier(int newIndex);                 // G
    static void SetEnergyBonus();                                // G; also spends the free ad
    static void ClearEnergyBonus();                              // G
    static void SetLastWindow(const std::string& window);        // G
    static void SaveOfferLocation(const std::string& location);  // G
    static void UpdateTrophies(int newT);                        // G
    static void CompleteMissionsTutorial();                      // G
    static void UpdateDuelWin();                                 // G
    static void SetSelectCell(const std::string& value);         // G
    static void SaveFrame(const std::string& newFrame);          // G
    static void SaveJustLocation(const std::string& locationID); // G; no save when already open
    static void SetUserDuelTask(const UserDuelTask& task);       // G
    static void ClearDuelTask();                                 // G
    static void SetTimerMultiplierStars(int time);               // G
    static void SetExtraTry(int time);                           // G
    static void SetOfferKingTimer(int time);                     // G
    static void UpdateCompleteMission();                         // G
    static void SaveLanguage(const std::string& currentLanguage);// G
    static void SetSoundSFX(bool isOn);                          // G
    static void SetMusic(bool isOn);                             // G
    static void SaveEnergyDate(int date);                        // G
    static void TutorialComplete();                              // G
    static void SaveTutorialStep(int step);                      // G
    static void QuizCounter();                                   // G
    static void SetPolicy();                                     // G
    static void UpdateRateDate();                                // G; local now, count + 1
    static void RateComplete();                                  // G
    static void SetMissions(const UserMissions& missions);       // G
    static void OpenLocation(const std::string& LocationID, std::uint8_t cellID);  // U
    static void ActivateStarCatcher();                           // U
    static void AdView();                                        // U
    static void UpdateExtraTry();                                // U; unlocks only when loaded
    static void ClearMisionTutorial();                           // I
    static void GetDefaultAvatarIndex(int index);                // I (property setter)
    static void GetHelloweenEnd(int time);                       // I, only when it differs
    static void GetHelloweenEndSale(int time);                   // I, only when it differs
    static void GetBlackFridayEndSale(int time);                 // I, only when it differs
    static void UpdateLogin(LoginType type);                     // D, only with a record
    static void SetFaceBookID(const std::string& id);            // D
    static void LinkGoogleStore();                               // D
    static void LinkAppStore();                                  // D

    // ---- Reads ----------------------------------------------------------------------
    static bool IsFirstLoad();
    static std::optional<std::string> GetLastWindow();
    static std::optional<std::string> GetLastOpenCell();
    static bool GetSound();
    static bool GetSoundSFX();
    static std::optional<std::string> GetCurrentLanguage();
    static bool ImunityOpen();
    static bool ExtraTryOpen();
    static bool FiftyFiftyOpen();
    static int GetTrophies();
    static LoginType GetLoginType();
    static int GetEnergyDate();
    static int GetCurrentStep();
    static bool IsTutorialComplete();
    static bool GetPolicy();
    static int GetQuizCounter();
    static std::string OfferLocation();
    static std::string GetCurrentFrame();
    static bool IsLinkGoogleStore();
    static bool IsLinkAppStore();
    static bool IsHasEnergyBonus();
    static bool IsFreeAD();
    static Misc::DateTime GetLastRateData();
    static Misc::DateTime GetFirstDate();
    static int GetTimerMultiplierStarsTimer();
    static int ExtraTryTimer();
    static int OfferKingTimer();
    static int GetRateCount();
    static bool IsRateComplete();
    // The record's own duel task (shared, not a copy); null when none.
    static UserDuelTask* GetCurrentDuelTask();
    // A copy of the record's missions (none without a record or missions):
    // Save() and Load() may replace the record, so nothing outside holds
    // into it; changes go back through SetMissions.
    [[nodiscard]] static std::optional<UserMissions> GetMissions();
    static int GetUpgradeMultiplierIndex();
    static int GetUpgradeDurationIndex();
    static int GetDuelWin();
    static int GetCompleteMissions();
    static int GetAdsView();
    static int GetActivateStarsCatcher();
    static bool IsCompleteMissions();
    static int GetHelloweenEnd();
    static int GetHelloweenEndSale();
    static int GetBlackFridayEndSale();
    static int GetDefaultAvatarIndex();
    // The trophy multiplier of the missions window: owned (G), and the read.
    static void SetTrophyMultiplier();
    static bool IsTrophyMultiplier();
    // The offer packs: `name` becomes owned (G; nothing when owned already),
    // and the read.
    static void SetOfferOwned(const std::string& name);
    static bool IsOfferOwned(const std::string& name);

    // ---- Locations (each runs the guard for its report) -------------------------
    static bool IsOpenLocation(const std::string& locationID);
    static bool IsOpenCell(const std::string& locationID, std::uint8_t cellIndex);
    // A copy of the location's open cells, or none when the location is not
    // open; cells are added through OpenLocation.
    [[nodiscard]] static std::optional<std::vector<std::uint8_t>> GetSaveCellByID(const std::string& locationID);
    // Opens "MapLocation_1" with cell 0 when no location is open; then the id
    // of the last opened location (empty without a record).
    static std::string GetSaveCellLastLocation();

    // The decoded counters as plain decimal text for the cloud copy.
    static UserData GetUserData();
};

}  // namespace persistence
