// UpdateAdapter: whether this build is too old to play online.
//
// Before an online match the game controller calls CheckUpdate and polls
// GetUpdateStatus every 0.3 s until it is `complete`; NeedUpdate then says
// whether the build number (BundleVersion) is below the lowest accepted
// build, the value "GameConfig"/"GooglePlayBundle" of the cloud database.
// At most one cloud read is made per 15 minutes (by the minutes field of
// the time since the last check), and none once an update is known to be
// required. UpdateGame then hands over to the update flow; this desktop
// build has no in-app update service, so it shows the system message's
// update notice, whose button opens the store page (OtherUpdate).
//
// The cloud read itself is installed by the game controller (SetConfigReader:
// it issues the read and later calls SetData, or ChangeStatus on failure);
// without a reader the database counts as not ready. Static. The answer may
// arrive on a worker thread: the status and NeedUpdate are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

namespace dialogs {

enum class UpdateStatus { complete = 0, start = 1 };

class UpdateAdapter {
public:
    UpdateAdapter() = delete;

    // Issues the one read of the lowest accepted build; answers false when
    // the database connection is not ready (nothing was issued).
    using ConfigReader = std::function<bool()>;

    // Start-up: prepares the update service client (once).
    static void Initialized();
    static void CheckUpdate();
    // The cloud value arrived (any thread): a number, or a text holding one;
    // anything else counts as 0.
    static void SetData(const nlohmann::json& value);
    // The read failed: status `complete`, NeedUpdate unchanged.
    static void ChangeStatus();
    // Runs the update flow when the player has left the loading screen and
    // an update is required.
    static void UpdateGame();
    // Builds without the in-app update service: the system message's
    // update notice.
    static void OtherUpdate();
    static const char* GetField() { return "GooglePlayBundle"; }
    static bool IsNeedShowMessageBox() { return false; }

    [[nodiscard]] static bool NeedUpdate();
    [[nodiscard]] static UpdateStatus GetUpdateStatus();

    // Installed by the game controller.
    static void SetConfigReader(ConfigReader reader);
    static void SetBundleVersion(int version);
    static void SetIsLoadingGameProvider(std::function<bool()> provider);
    // What OtherUpdate shows (the system message's CheckUpdate(true)).
    static void SetUpdateNotice(std::function<void()> notice);

    // The build number parsed from a cloud value (0 when it is not one).
    [[nodiscard]] static std::int64_t ParseBuildNumber(const nlohmann::json& value);
    static void ResetForTests();
};

}  // namespace dialogs
