// SaveController: loading, recovery, saving and the change patterns.
//
// [SECTION] state      the static record, counters and flags
// [SECTION] patterns   G, U, I, D and M as small helpers
// [SECTION] load/save  files, recovery, guard, deferred writes
// [SECTION] changes    the change operations
// [SECTION] reads      plain reads and location queries
#include "persistence/SaveController.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/GameConfig.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "persistence/AtomicFile.h"
#include "persistence/GameStateJson.h"
#include "persistence/GameStateText.h"
#include "platform/AnalyticController.h"

namespace persistence {
namespace {

// ---- [SECTION] state ------------------------------------------------------------

struct State {
    // Empty until the first load, then replaced as a whole by a file load or a new game.
    // References and pointers into the record therefore do not outlive a call that may reload it.
    std::optional<GameState> _gameState;
    // The getters and GetUserData() answer from these six counters, while the files hold the
    // record's texts. ReadCounters() copies text to counter and UpdateCounter() writes both, so a
    // counter changed any other way would drift from what is saved.
    SafeInt coins;
    SafeInt Keys;
    SafeInt stars;
    SafeInt fiftyFifty;
    SafeInt Imunity;
    SafeInt Energy;
    // Raised by deferred changes and lowered only by CheckSave(). A Save() made by another change
    // leaves it up, so CheckSave() then writes the same record once more.
    bool isDirty = false;
    // Raised at the end of ReadCounters(), once all six counter texts were found, and not lowered
    // by a later failed load. Until then the guarded changes do nothing and CheckSave() does not
    // write.
    bool isload = false;
    std::function<void()> socialLogout;
};

// The function-local static is built on first use, so callers do not depend on the initialisation
// order of other globals. Its address stays the same for the whole run, so references to its
// members survive a reload even though their contents change.
State& S() {
    static State state;
    return state;
}

// Built once and const, so reads before the first load share one set of defaults and cannot alter
// it.
const GameState& DefaultRecord() {
    static const GameState record = GameState::NewRecord();
    return record;
}

// The record for reading; the new-record defaults before the first load.
const GameState& Record() { return S()._gameState ? *S()._gameState : DefaultRecord(); }

// An empty string counts as blank too, because the search then also finds nothing and gives npos.
bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// Sends the failure to both the local log and analytics; MissingRecord() below only logs, since a
// skipped change loses no stored data.
void Report(const std::string& message, std::optional<std::string> error = std::nullopt, bool useCrash = false) {
    engine::Log::Error(message);
    platform::AnalyticController::SendError(message, std::move(error), useCrash);
}

void MissingRecord(std::string_view method) {
    engine::Log::Error("SaveController: " + std::string(method) + " skipped: the game state is not loaded");
}

// ---- [SECTION] patterns -----------------------------------------------------------

template <class F>
void Guarded(std::string_view method, F&& change) {
    // A true result means a record is present: when it has vanished, the guard runs Load(), which
    // falls back to a new game. The change may thus land on a freshly reloaded record, which is
    // why the record is fetched only after this line.
    if (!SaveController::CheckGameState(method)) return;
    change(*S()._gameState);
    SaveController::Save();
}

template <class F>
void Unguarded(std::string_view method, F&& change) {
    // The result is ignored on purpose, as a record may exist before the loaded flag is raised.
    // The record itself is tested next instead.
    SaveController::CheckGameState(method);
    if (!S()._gameState) {
        MissingRecord(method);
        return;
    }
    change(*S()._gameState);
    SaveController::Save();
}

template <class F>
void Immediate(std::string_view method, F&& change) {
    if (!S()._gameState) return MissingRecord(method);
    change(*S()._gameState);
    SaveController::Save();
}

template <class F>
void Deferred(std::string_view method, F&& change) {
    // Nothing reaches the disk here. The change waits in memory until CheckSave() runs or another
    // change calls Save(), which writes the whole record.
    if (!S()._gameState) return MissingRecord(method);
    change(*S()._gameState);
    S().isDirty = true;
}

using CounterText = std::optional<std::string> GameState::*;

// M: the counter takes max(value, 0) masked afresh; the record's text follows.
void UpdateCounter(std::string_view method, bool guarded, SafeInt& counter, CounterText text, int newValue,
                   bool GameState::*unlock = nullptr) {
    // Runs before the record is touched because it may reload it. The counter reference stays good
    // across that reload, since the counters live in the static State and are reassigned in place.
    const bool loaded = SaveController::CheckGameState(method);
    if (guarded && !loaded) return;
    State& s = S();
    // The unlock does not depend on the amount: a new value of 0 still opens the bonus.
    if (unlock && s._gameState) (*s._gameState).*unlock = true;
    // Negative amounts are stored as zero, so -5 gives 0 while 7 stays 7. The text below is taken
    // from the clamped counter, not from the argument, so the two agree.
    counter = SafeInt(newValue > 0 ? newValue : 0);
    if (s._gameState) (*s._gameState).*text = counter.ToString();
    SaveController::Save();
}

// Steps 3 and 4 of a file load: the six counters from the record's texts.
void ReadCounters() {
    State& s = S();
    // Zeroing first keeps values of an earlier record from showing through when a later step
    // throws. If the Energy text is null, for example, the first four counters hold the new
    // values, while Energy and Keys stay at 0.
    for (SafeInt* c : {&s.coins, &s.stars, &s.fiftyFifty, &s.Imunity, &s.Energy, &s.Keys}) *c = SafeInt(0);
    if (!s._gameState) throw std::runtime_error("the game state is none");
    const GameState& g = *s._gameState;
    // The order must match the names array below, because one index picks both the text and the
    // name used in the error message.
    const std::pair<const std::optional<std::string>*, SafeInt*> pairs[] = {
        {&g.Coins, &s.coins},     {&g.Stars, &s.stars},   {&g.FiftyFifty, &s.fiftyFifty},
        {&g.Immunity, &s.Imunity}, {&g.Energy, &s.Energy}, {&g.Key, &s.Keys}};
    static constexpr const char* names[] = {"Coins", "Stars", "FiftyFifty", "Immunity", "Energy", "Key"};
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        // A null text fails the whole load, so Load(path, ...) reports the file as unreadable and
        // its caller can turn to the backup.
        if (!*pairs[i].first) throw std::runtime_error(std::string(names[i]) + " is null");
        SafeInt::TryParse(**pairs[i].first, *pairs[i].second);
    }
    // Comes last so that a throw above cannot mark an incomplete set of counters as loaded.
    s.isload = true;
}

// True only when nothing is at `path`; a folder that cannot be inspected is
// not taken for a missing file (that would start a new game over the save).
bool IsMissing(const std::filesystem::path& path) {
    // The error_code overload does not throw. A path that cannot be examined gets a type other
    // than not_found, so it goes on to the read attempt and fails there as an unreadable file.
    std::error_code ec;
    return std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
}

// Keeps an unreadable save file beside itself before it gets overwritten.
void KeepCorruptCopy(const std::filesystem::path& path) {
    std::error_code ec;
    // Also returns when the check itself fails, leaving nothing to copy.
    if (!std::filesystem::is_regular_file(path, ec)) return;
    const std::filesystem::path copy = path.string() + ".corrupt";
    // Copies instead of renaming, so the original stays in place until Save() replaces it.
    // State.json becomes State.json.corrupt, and a later bad file overwrites the earlier copy. A
    // failed copy is only logged, because recovery has to go on.
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        engine::Log::Error("SaveController: cannot keep a copy of " + path.string() + ": " + ec.message());
    else
        engine::Log::Warning("SaveController: kept the unreadable " + path.filename().string() + " as " +
                             copy.filename().string());
}

// Replaces one save file; the caller flushes the folder once for both.
bool WriteFile(const std::filesystem::path& path, const std::string& text, const std::string& failureReport) {
    std::string error;
    // The caller must still run AtomicFile::SyncFolder(), because the folder flush is put off here
    // to serve both files with one call.
    if (AtomicFile::Replace(path, text, &error, AtomicFile::FolderSync::Later)) return true;
    Report(failureReport, error);
    return false;
}

}  // namespace

// ---- [SECTION] load/save --------------------------------------------------------------

std::filesystem::path SaveController::GetPath() { return engine::Application::PersistentDataPath() / "State.json"; }

std::filesystem::path SaveController::GetBackupPath() {
    return engine::Application::PersistentDataPath() / "backup.json";
}

bool SaveController::IsLoad() { return S().isload; }

// Replaces any earlier hook; an empty function turns the call off, since Load() tests it first.
void SaveController::SetSocialLogout(std::function<void()> logout) { S().socialLogout = std::move(logout); }

bool SaveController::HasSocialLogout() { return static_cast<bool>(S().socialLogout); }

// Assigns over the same static object, so the files on disk and the shared default record are
// untouched.
void SaveController::ResetForTests() { S() = State{}; }

void SaveController::Load() {
    // Both paths are fixed up front, as the choice below depends on which of the two files exist.
    const std::filesystem::path state = GetPath(), backup = GetBackupPath();
    bool loaded = false;
    if (IsMissing(state) && !IsMissing(backup)) {
        // A missing main file must not discard a good backup.
        engine::Log::Warning("SaveController: State.json is missing; loading backup.json");
        loaded = Load(backup, true, "(New Save System)");
    } else {
        // The backup is read only when the main file fails. With both files missing, the first
        // call starts a new game and reports success, so the backup step is not reached.
        loaded = Load(state, false, "(Default Save System)") || Load(backup, true, "(New Save System)");
    }
    if (!loaded) {
        // The order matters: LoadSettings() reads the counters from the record that LoadNewGame()
        // has just created, and raises the loaded flag. The logout hook runs after that, when a
        // usable record is back in memory.
        LoadNewGame();
        LoadSettings();
        if (S().socialLogout) S().socialLogout();
        Report("Save controller Load Error");
    }
    // Brings both files to the same content again. After a recovery from backup.json, for example,
    // this is what recreates State.json.
    Save();
}

bool SaveController::Load(const std::filesystem::path& path, bool newLoad, std::string_view log) {
    try {
        // A missing file is a first start, not an error, and therefore leaves no corrupt copy and
        // no report.
        if (IsMissing(path)) {
            LoadNewGame();
            LoadSettings();
            return true;
        }
        const std::string text = AtomicFile::Read(path, MaxFileBytes);
        // The two files have different formats, so newLoad has to match the path. If the reader
        // throws, the previous record stays in memory; if ReadCounters() throws afterwards, the
        // newly read record is already in place.
        S()._gameState = newLoad ? GameStateJson::Read(text) : GameStateText::Read(text);
        ReadCounters();
        return true;
    } catch (const std::exception& e) {
        // The word in brackets tells whether the record is missing: "True" means none is in
        // memory, "False" means one is there.
        const std::string message = std::string(log) + " " + engine::Application::Version() + "  (" +
                                    (S()._gameState ? "False" : "True") + ") Save controller Load " + e.what();
        Report(message, e.what());
        // Has to happen before returning, because the caller's next steps save and would replace
        // the unreadable file.
        KeepCorruptCopy(path);
        return false;
    }
}

// Builds the starting record through the normal change operations, each of which writes both
// files. They must be the unguarded ones, because on a first start the loaded flag is still down.
// Only three counters are set here; the other three follow from the record's texts when the
// callers run LoadSettings() next.
void SaveController::LoadNewGame() {
    S()._gameState = GameState::NewRecord();
    UpdateEnergy(core::GameConfig::FirstEnergy);
    UpdateStars(core::GameConfig::FirstStars);
    UpdateCoins(core::GameConfig::FirstCoins);
    OpenLocation("MapLocation_1", 0);
    Save();
}

bool SaveController::LoadSettings() {
    try {
        ReadCounters();
        return true;
    } catch (const std::exception& e) {
        // The only report in these functions that passes the crash flag, and it does not throw
        // further: the callers in the load path continue with the record they have.
        Report("Safe " + std::string(e.what()), "Safe " + std::string(e.what()), true);
        return false;
    }
}

bool SaveController::Save() {
    const std::string version = engine::Application::Version();
    // There is nothing to write, so the record is fetched back by Load(), which ends with its own
    // Save(). The result is still false, because the state the caller meant to save was not the
    // one written.
    if (!S()._gameState) {
        Report("Попытка записать пустой файл _gameState ==null method = Save " + version + " ");
        Load();
        return false;
    }
    std::string compact;
    std::string indented;
    // Both texts are formed before either file is touched, so a writer that throws leaves the two
    // files on disk as they were.
    try {
        compact = GameStateText::Write(*S()._gameState);
        indented = GameStateJson::Write(*S()._gameState);
    } catch (const std::exception& e) {
        Report("SaveController: cannot form the save texts: " + std::string(e.what()));
        return false;
    }
    // Writing a blank text would wipe a good save file. Reloading takes the record back from disk
    // instead.
    if (IsBlank(compact)) {
        Report("Попытка записать пустой файл NullOrWhiteSpace method = Save " + version);
        Load();
        return false;
    }
    // The two results are kept in variables and joined only at the end. Writing the calls directly
    // around && would skip the backup whenever the main file failed.
    const bool state = WriteFile(GetPath(), compact, "write default system method = Save " + version);
    const bool backup = WriteFile(GetBackupPath(), indented, "write new system method = Save " + version);
    // A folder that cannot be flushed only risks the renames after a power
    // loss (each file then still holds its old text whole): logged, not failed.
    AtomicFile::SyncFolder(engine::Application::PersistentDataPath());
    return state && backup;
}

void SaveController::SaveTheard() { S().isDirty = true; }

void SaveController::CheckSave() {
    State& s = S();
    if (!s.isload || !s.isDirty) return;
    // Lowered before the write and raised again on failure, so a failed attempt is repeated at the
    // next call without any retry loop here.
    s.isDirty = false;
    if (!Save()) {
        S().isDirty = true;
        Report("OnApplicationPause CheckSave");
    }
}

bool SaveController::CheckGameState(std::string_view Method) {
    // Before loading this is an ordinary answer, not a fault, so nothing is reported and no load
    // is started.
    if (!S().isload) return false;
    const std::string tail = std::string(Method) + " " + engine::Application::Version() + " ";
    if (!S()._gameState) {
        Report("Попытка записать пустой файл _gameState ==null method = " + tail);
        Load();
        return true;
    }
    // Forms the compact text of the whole record only to test it, and Save() forms it again, so
    // one guarded change serialises the record at least twice. Keep that in mind before calling
    // change operations in a loop.
    if (IsBlank(GameStateText::Write(*S()._gameState))) {
        Report("Попытка записать пустой файл NullOrWhiteSpace method = " + tail);
        Load();
    }
    // Reached after a repair too, so the caller's change is applied to the reloaded record instead
    // of being dropped.
    return true;
}

// ---- [SECTION] changes ------------------------------------------------------------------

int SaveController::GetCoins() { return S().coins.Val(); }
int SaveController::GetStars() { return S().stars.Val(); }
int SaveController::GetEnergy() { return S().Energy.Val(); }
int SaveController::GetKey() { return S().Keys.Val(); }
int SaveController::GetFiftyFifty() { return S().fiftyFifty.Val(); }
int SaveController::GetImunity() { return S().Imunity.Val(); }

void SaveController::UpdateCoins(int newCoins) {
    UpdateCounter("UpdateCoins", false, S().coins, &GameState::Coins, newCoins);
}
void SaveController::UpdateStars(int newStars) {
    UpdateCounter("UpdateStars", false, S().stars, &GameState::Stars, newStars);
}
// Energy, stars and coins are not guarded because LoadNewGame() sets them before the loaded flag
// is raised; with the guard, a first start would keep none of its starting amounts.
void SaveController::UpdateEnergy(int newValue) {
    UpdateCounter("UpdateEnergy", false, S().Energy, &GameState::Energy, newValue);
}
void SaveController::UpdateKeys(int newValue) {
    UpdateCounter("UpdateKeys", true, S().Keys, &GameState::Key, newValue);
}
void SaveController::UpdateFiftyFifty(int newValue) {
    UpdateCounter("UpdateFiftyFifty", true, S().fiftyFifty, &GameState::FiftyFifty, newValue,
                  &GameState::FiftyFiftyOpen);
}
void SaveController::UpdateImunity(int value) {
    UpdateCounter("UpdateImunity", true, S().Imunity, &GameState::Immunity, value, &GameState::ImmunityOpen);
}

void SaveController::UpgradeDuration(int newIndex) {
    Guarded("UpgradeDuration", [&](GameState& g) { g.UpgradeDurationIndex = newIndex; });
}
void SaveController::UpgradeMultiplier(int newIndex) {
    Guarded("UpgradeMultiplier", [&](GameState& g) { g.UpgradeMultiplierIndex = newIndex; });
}
void SaveController::SetEnergyBonus() {
    // Both flags change in one callback, so one Save() stores them together. ClearEnergyBonus()
    // lowers only the bonus and does not give the free ad back.
    Guarded("SetEnergyBonus", [](GameState& g) {
        g.EnergyBonus = true;
        g.isFreeAD = false;
    });
}
void SaveController::ClearEnergyBonus() {
    Guarded("ClearEnergyBonus", [](GameState& g) { g.EnergyBonus = false; });
}
void SaveController::SetLastWindow(const std::string& window) {
    Guarded("SetLastWindow", [&](GameState& g) { g.LastWindow = window; });
}
void SaveController::SaveOfferLocation(const std::string& location) {
    Guarded("SaveOfferLocation", [&](GameState& g) { g.OfferOpenLocation = location; });
}
void SaveController::UpdateTrophies(int newT) {
    Guarded("UpdateTrophies", [&](GameState& g) { g.Trophies = newT; });
}
void SaveController::CompleteMissionsTutorial() {
    Guarded("CompleteMissionsTutorial", [](GameState& g) { g.MissionTutorial = true; });
}
void SaveController::UpdateDuelWin() {
    Guarded("UpdateDuelWin", [](GameState& g) { ++g.DuelWins; });
}
void SaveController::SetSelectCell(const std::string& value) {
    Guarded("SetSelectCell", [&](GameState& g) { g.saveOpenLastCell = value; });
}
void SaveController::SaveFrame(const std::string& newFrame) {
    Guarded("SaveFrame", [&](GameState& g) {
        // There is no duplicate check: saving the same frame twice lists it twice. The newest
        // entry becomes the current frame.
        g.Frames.push_back(newFrame);
        g.CurrentFrame = g.Frames.back();
    });
}
void SaveController::SaveJustLocation(const std::string& locationID) {
    // Written out instead of using Guarded(), which would save even when the location is already
    // listed and nothing changed.
    if (!CheckGameState("SaveJustLocation")) return;
    auto& locations = S()._gameState->_SaveLocations;
    const bool open = std::any_of(locations.begin(), locations.end(),
                                  [&](const SaveLocation& l) { return l.LocationID == locationID; });
    if (open) return;
    // Starts with an empty cell list. IsOpenLocation() is then true while IsOpenCell() is false
    // for every index, until OpenLocation() adds a cell.
    locations.push_back(SaveLocation{locationID, {}});
    Save();
}
void SaveController::SetUserDuelTask(const UserDuelTask& task) {
    Guarded("SetUserDuelTask", [&](GameState& g) { g._CurrentTask = task; });
}
// Ends the life of the stored task, so a pointer obtained earlier from GetCurrentDuelTask() must
// not be used after this.
void SaveController::ClearDuelTask() {
    Guarded("ClearDuelTask", [](GameState& g) { g._CurrentTask.reset(); });
}
void SaveController::SetTimerMultiplierStars(int time) {
    Guarded("SetTimerMultiplierStars", [&](GameState& g) { g.TimerMultiplierStars = time; });
}
void SaveController::SetExtraTry(int time) {
    Guarded("SetExtraTry", [&](GameState& g) { g.ExtraTry = time; });
}
void SaveController::SetOfferKingTimer(int time) {
    Guarded("SetOfferKingTimer", [&](GameState& g) { g.OfferKingTimer = time; });
}
void SaveController::UpdateCompleteMission() {
    Guarded("UpdateCompleteMission", [](GameState& g) { ++g.MissionComplete; });
}
void SaveController::SaveLanguage(const std::string& currentLanguage) {
    Guarded("SaveLanguage", [&](GameState& g) { g.SaveLanguage = currentLanguage; });
}
void SaveController::SetSoundSFX(bool isOn) {
    Guarded("SetSoundSFX", [&](GameState& g) { g.SoundSFX = isOn; });
}
// The music switch is stored in the field Sound and read back by GetSound(); SoundSFX is the
// separate effects switch.
void SaveController::SetMusic(bool isOn) {
    Guarded("SetMusic", [&](GameState& g) { g.Sound = isOn; });
}
void SaveController::SaveEnergyDate(int date) {
    Guarded("SaveEnergyDate", [&](GameState& g) { g.EnergyDate = date; });
}
void SaveController::TutorialComplete() {
    Guarded("TutorialComplete", [](GameState& g) { g.TutorialComplete = true; });
}
void SaveController::SaveTutorialStep(int step) {
    Guarded("SaveTutorialStep", [&](GameState& g) { g.TutorialStep = step; });
}
void SaveController::QuizCounter() {
    Guarded("QuizCounter", [](GameState& g) { ++g.quizCounter; });
}
void SaveController::SetPolicy() {
    Guarded("SetPolicy", [](GameState& g) { g.Policy = true; });
}
void SaveController::UpdateRateDate() {
    Guarded("UpdateRateDate", [](GameState& g) {
        g.RateDate = Misc::DateTimeToUnixTimeStamp(Misc::LocalNow());
        ++g.RateCount;
    });
}
void SaveController::RateComplete() {
    Guarded("RateComplete", [](GameState& g) { g.RateComplete = true; });
}
// Replaces the missions as a whole. To change one, take the copy from GetMissions(), edit it and
// hand it back here, or the edit stays in the copy.
void SaveController::SetMissions(const UserMissions& missions) {
    Guarded("SetMissions", [&](GameState& g) { g.UserMissions = missions; });
}

void SaveController::OpenLocation(const std::string& LocationID, std::uint8_t cellID) {
    // Called for its report and repair only. Its result cannot be used to stop, since
    // LoadNewGame() opens the first location while the loaded flag may still be down.
    CheckGameState("OpenLocation");
    if (!S()._gameState) return MissingRecord("OpenLocation");
    bool found = false;
    // By index: Save() may not keep references into the record stable.
    for (std::size_t i = 0; S()._gameState && i < S()._gameState->_SaveLocations.size(); ++i) {
        SaveLocation& location = S()._gameState->_SaveLocations[i];
        if (location.LocationID != LocationID) continue;
        found = true;
        auto& cells = location.openCell;
        // A cell is listed once. Starting from {0}, opening cell 3 gives {0, 3}, and opening 3
        // again leaves the list alone, though the files are still written.
        if (std::find(cells.begin(), cells.end(), cellID) == cells.end()) cells.push_back(cellID);
        Save();
    }
    if (found || !S()._gameState) return;
    // A new location goes to the end of the list, while reopening a known one does not move it.
    // GetSaveCellLastLocation() relies on this order.
    S()._gameState->_SaveLocations.push_back(SaveLocation{LocationID, {cellID}});
    Save();
}
void SaveController::ActivateStarCatcher() {
    Unguarded("ActivateStarCatcher", [](GameState& g) { ++g.ActivateStarsCatcher; });
}
void SaveController::AdView() {
    Unguarded("AdView", [](GameState& g) { ++g.AdsView; });
}
void SaveController::UpdateExtraTry() {
    const bool loaded = CheckGameState("UpdateExtraTry");
    // Only the unlock depends on the loaded flag; Save() below runs in both cases.
    if (loaded && S()._gameState) S()._gameState->ExtraTryOpen = true;
    Save();
}
void SaveController::ClearMisionTutorial() {
    Immediate("ClearMisionTutorial", [](GameState& g) { g.MissionTutorial = false; });
}
void SaveController::GetDefaultAvatarIndex(int index) {
    Immediate("GetDefaultAvatarIndex", [&](GameState& g) { g.GetDefaulAvatarIndex = index; });
}

namespace {
// I, only when the value differs.
void SetTimerIfChanged(std::string_view method, std::int32_t GameState::*field, int time) {
    // Skips writing two files for a value that is already stored. Without a record it falls
    // through, so that Immediate() logs the skipped change.
    if (S()._gameState && (*S()._gameState).*field == time) return;
    Immediate(method, [&](GameState& g) { g.*field = time; });
}
}  // namespace

void SaveController::GetHelloweenEnd(int time) {
    SetTimerIfChanged("GetHelloweenEnd", &GameState::OfferHelloweenEndTimer, time);
}
void SaveController::GetHelloweenEndSale(int time) {
    SetTimerIfChanged("GetHelloweenEndSale", &GameState::OfferHelloweenSaleEndTimer, time);
}
void SaveController::GetBlackFridayEndSale(int time) {
    SetTimerIfChanged("GetBlackFridayEndSale", &GameState::OfferBlackFridaySaleEndTimer, time);
}
// Tests for the record first so that a call before the first load passes silently; the other
// deferred setters leave that to Deferred(), which logs an error.
void SaveController::UpdateLogin(LoginType type) {
    if (!S()._gameState) return;  // only when a record exists
    Deferred("UpdateLogin", [&](GameState& g) { g._LoginType = type; });
}
void SaveController::SetFaceBookID(const std::string& id) {
    Deferred("SetFaceBookID", [&](GameState& g) { g.FacebookID = id; });
}
void SaveController::LinkGoogleStore() {
    Deferred("LinkGoogleStore", [](GameState& g) { g.IsLinkGoogleStore = true; });
}
void SaveController::LinkAppStore() {
    Deferred("LinkAppStore", [](GameState& g) { g.IsLinkAppStore = true; });
}

// ---- [SECTION] reads --------------------------------------------------------------------

bool SaveController::IsFirstLoad() { return Record().isFirstLoad; }
std::optional<std::string> SaveController::GetLastWindow() { return Record().LastWindow; }
std::optional<std::string> SaveController::GetLastOpenCell() { return Record().saveOpenLastCell; }
bool SaveController::GetSound() { return Record().Sound; }
bool SaveController::GetSoundSFX() { return Record().SoundSFX; }
std::optional<std::string> SaveController::GetCurrentLanguage() { return Record().SaveLanguage; }
bool SaveController::ImunityOpen() { return Record().ImmunityOpen; }
bool SaveController::ExtraTryOpen() { return Record().ExtraTryOpen; }
bool SaveController::FiftyFiftyOpen() { return Record().FiftyFiftyOpen; }
int SaveController::GetTrophies() { return Record().Trophies; }
LoginType SaveController::GetLoginType() { return Record()._LoginType; }
int SaveController::GetEnergyDate() { return Record().EnergyDate; }
int SaveController::GetCurrentStep() { return Record().TutorialStep; }
bool SaveController::IsTutorialComplete() { return Record().TutorialComplete; }
bool SaveController::GetPolicy() { return Record().Policy; }
int SaveController::GetQuizCounter() { return Record().quizCounter; }
std::string SaveController::OfferLocation() { return Record().OfferOpenLocation; }
std::string SaveController::GetCurrentFrame() { return Record().CurrentFrame; }
bool SaveController::IsLinkGoogleStore() { return Record().IsLinkGoogleStore; }
bool SaveController::IsLinkAppStore() { return Record().IsLinkAppStore; }
bool SaveController::IsHasEnergyBonus() { return Record().EnergyBonus; }
bool SaveController::IsFreeAD() { return Record().isFreeAD; }
Misc::DateTime SaveController::GetLastRateData() { return Misc::UnixTimeStampToDateTime(Record().RateDate); }
Misc::DateTime SaveController::GetFirstDate() { return Misc::UnixTimeStampToDateTime(Record().FirstDate); }
int SaveController::GetTimerMultiplierStarsTimer() { return Record().TimerMultiplierStars; }
int SaveController::ExtraTryTimer() { return Record().ExtraTry; }
int SaveController::OfferKingTimer() { return Record().OfferKingTimer; }
int SaveController::GetRateCount() { return Record().RateCount; }
bool SaveController::IsRateComplete() { return Record().RateComplete; }
int SaveController::GetUpgradeMultiplierIndex() { return Record().UpgradeMultiplierIndex; }
int SaveController::GetUpgradeDurationIndex() { return Record().UpgradeDurationIndex; }
int SaveController::GetDuelWin() { return Record().DuelWins; }
int SaveController::GetCompleteMissions() { return Record().MissionComplete; }
int SaveController::GetAdsView() { return Record().AdsView; }
int SaveController::GetActivateStarsCatcher() { return Record().ActivateStarsCatcher; }
// Reads the tutorial flag that CompleteMissionsTutorial() sets, not the number of finished
// missions, which is GetCompleteMissions().
bool SaveController::IsCompleteMissions() { return Record().MissionTutorial; }
int SaveController::GetHelloweenEnd() { return Record().OfferHelloweenEndTimer; }
int SaveController::GetHelloweenEndSale() { return Record().OfferHelloweenSaleEndTimer; }
int SaveController::GetBlackFridayEndSale() { return Record().OfferBlackFridaySaleEndTimer; }
bool SaveController::IsTrophyMultiplier() { return Record().TrophyMultiplier; }
void SaveController::SetTrophyMultiplier() {
    Guarded("SetTrophyMultiplier", [](GameState& g) { g.TrophyMultiplier = true; });
}
bool SaveController::IsOfferOwned(const std::string& name) {
    const std::vector<std::string>& owned = Record().OwnedOffers;
    return std::find(owned.begin(), owned.end(), name) != owned.end();
}
void SaveController::SetOfferOwned(const std::string& name) {
    // The record is tested first because IsOfferOwned() would otherwise answer from the new-record
    // defaults. Leaving early keeps each name from being added twice and avoids a needless write.
    if (S()._gameState && IsOfferOwned(name)) return;
    Guarded("SetOfferOwned", [&](GameState& g) { g.OwnedOffers.push_back(name); });
}
int SaveController::GetDefaultAvatarIndex() { return Record().GetDefaulAvatarIndex; }

// Gives direct access to the stored task, so edits through the pointer change the record but
// neither save it nor mark it dirty; the caller has to follow with Save() or SaveTheard(). Fetch
// it anew after anything that may reload the record.
UserDuelTask* SaveController::GetCurrentDuelTask() {
    auto& g = S()._gameState;
    return g && g->_CurrentTask ? &*g->_CurrentTask : nullptr;
}

std::optional<UserMissions> SaveController::GetMissions() {
    auto& g = S()._gameState;
    if (!g || !g->UserMissions) return std::nullopt;
    return *g->UserMissions;
}

namespace {
// The guard may reload the record, so the list is taken only afterwards. The result points into a
// vector and holds only until a location is added or the record is replaced; the callers here use
// it at once.
SaveLocation* FindLocation(const std::string& locationID) {
    SaveController::CheckGameState("FindLocation");
    auto& g = S()._gameState;
    if (!g) return nullptr;
    auto& list = g->_SaveLocations;
    const auto it = std::find_if(list.begin(), list.end(), [&](const SaveLocation& l) { return l.LocationID == locationID; });
    return it == list.end() ? nullptr : &*it;
}
}  // namespace

bool SaveController::IsOpenLocation(const std::string& locationID) { return FindLocation(locationID) != nullptr; }

bool SaveController::IsOpenCell(const std::string& locationID, std::uint8_t cellIndex) {
    const SaveLocation* location = FindLocation(locationID);
    return location &&
           std::find(location->openCell.begin(), location->openCell.end(), cellIndex) != location->openCell.end();
}

// None and an empty list differ: a location added by SaveJustLocation() gives an empty list, an
// unknown id gives none.
std::optional<std::vector<std::uint8_t>> SaveController::GetSaveCellByID(const std::string& locationID) {
    const SaveLocation* location = FindLocation(locationID);
    if (location == nullptr) return std::nullopt;
    return location->openCell;
}

std::string SaveController::GetSaveCellLastLocation() {
    CheckGameState("GetSaveCellLastLocation");
    if (!S()._gameState) return {};
    // This read can therefore write: with no locations it opens the first one and saves. Saving
    // may reload the record, which is why both conditions are tested again before back() is used,
    // as back() on an empty vector is undefined.
    if (S()._gameState->_SaveLocations.empty()) OpenLocation("MapLocation_1", 0);
    if (!S()._gameState || S()._gameState->_SaveLocations.empty()) return {};
    return S()._gameState->_SaveLocations.back().LocationID;
}

UserData SaveController::GetUserData() {
    // The texts are formed from the counters and not copied from the record, whose own texts are
    // optional and may be null.
    UserData data;
    data.Coins = std::to_string(GetCoins());
    data.Stars = std::to_string(GetStars());
    data.Immunity = std::to_string(GetImunity());
    data.FiftyFifty = std::to_string(GetFiftyFifty());
    data.Energy = std::to_string(GetEnergy());
    return data;
}

}  // namespace persistence
