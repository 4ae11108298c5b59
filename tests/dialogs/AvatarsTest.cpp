// The seats' pictures and the avatar dialog: which picture each kind of
// player gets (bots by index, opponents by card, the local player by the
// saved choice), the social and download answers with their fallbacks, late
// answers after the match's list was cleared, and the dialog's rows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "DialogsTestSupport.h"
#include "dialogs/AvatarAdapter.h"
#include "dialogs/AvatarController.h"
#include "dialogs/AvatarItem.h"
#include "dialogs/PicturesController.h"
#include "dialogs/WindowAvatars.h"
#include "economy/CollectionController.h"
#include "engine/Button.h"
#include "online/FacebookController.h"
#include "online/SocialNetwork.h"
#include "ui/WindowController.h"

namespace {

using dialogs::AvatarAdapter;
using dialogs::AvatarController;
using dialogs_test::kFrame;
using persistence::SaveController;

// A logged-in network whose picture answers the test gives by hand.
class HeldNetwork final : public online::SocialNetwork {
public:
    // Each request is kept as its path and its callback, in the order asked. A test answers one by
    // calling the second part, at a moment of its own choosing.
    std::vector<std::pair<std::string, std::function<void(const PictureAnswer&)>>> pending;
    void Init(std::function<void(bool)> done) override { done(true); }
    bool IsInitialized() const override { return true; }
    bool IsLoggedIn() const override { return loggedIn; }
    void ActivateApp() override {}
    // Never answers, so a test that needs a login sets the flag by hand.
    void LogInWithReadPermissions(const std::vector<std::string>&, std::function<void(const LoginAnswer&)>) override {}
    void RefreshCurrentAccessToken(std::function<void(const LoginAnswer&)> done) override {
        // Answers within the same call, with the login flag as it stands then.
        done({{}, loggedIn, "me"});
    }
    void LogOut() override { loggedIn = false; }
    void GetPicture(const std::string& path, std::function<void(const PictureAnswer&)> done) override {
        // Nothing is answered here, so a picture can reach the game only after Load has returned,
        // as with a real network.
        pending.emplace_back(path, std::move(done));
    }
    bool loggedIn = false;
};

class Avatars : public dialogs_test::DialogTest {
protected:
    // The new game is loaded first and the picture collections follow, because the tests read both
    // the saved choice and the default icons. The language is fixed to English, since the bot
    // pictures depend on it.
    Avatars() {
        LoadNewGame();
        collections = economy::CollectionController::Instance();
        EXPECT_TRUE(collections->LoadAuthored(engine::Application::AssetsPath() / "templates"));
        collections->Init();
        collections->SetLanguageCodeForTests("en_US");
        network = std::make_shared<HeldNetwork>();
        online::FacebookController::Instance()->SetSocialNetwork(network);
        // The hooks record the last sprite and frame given to the local player and to each seat,
        // in place of a real screen. The download hook is left empty, so a picture address cannot
        // be fetched unless a test installs one.
        AvatarAdapter::SetHooks({.setPlayerIcon = [this](const std::string& sprite,
                                                         const std::string& frame) { player = {sprite, frame}; },
                                 .setUserIcon = [this](const std::string& id, const std::string& sprite,
                                                       const std::string& frame) { seats[id] = {sprite, frame}; },
                                 .downloadPicture = {}});
    }

    economy::CollectionController* collections = nullptr;
    std::shared_ptr<HeldNetwork> network;
    std::pair<std::string, std::string> player;
    std::map<std::string, std::pair<std::string, std::string>> seats;
};

TEST_F(Avatars, EachKindOfPlayerGetsItsPictureAndFrame) {
    // With an argument this call stores the index; without one it only reads it. The 4 stored here
    // comes back as "avatar_04".
    SaveController::GetDefaultAvatarIndex(4);
    SaveController::SaveFrame("Frame_Gold");
    AvatarController& avatars = *AvatarController::Instance();
    avatars.BotsAvatars("b3_ bot", 3, "Frame_King");
    // Index 99 is past the end of the bot list and gets the list's last picture, "bot_19".
    avatars.BotsAvatars("b99_ bot", 99, "");
    avatars.UserAvatarByPath("plain", "", "", "", 5);
    // Two edge cases in one: a social id made of blanks counts as none, and a card of 40 is out of
    // range and falls back to "avatar_00", not to the last avatar as a bot index does.
    avatars.UserAvatarByPath("tooFar", "  ", "", "Frame_Ice", 40);
    avatars.Load();

    EXPECT_EQ(player, std::make_pair(std::string("avatar_04"), std::string("Frame_Gold"))) << "the saved choice";
    struct Want {
        const char* id;
        const char* sprite;
        const char* frame;
    };
    for (const Want& want : {Want{"b3_ bot", "bot_03", "Frame_King"}, Want{"b99_ bot", "bot_19", ""},
                             Want{"plain", "avatar_05", ""}, Want{"tooFar", "avatar_00", "Frame_Ice"}}) {
        // Checked before the map is indexed, because operator[] would add an empty entry for a
        // seat that was never set.
        ASSERT_TRUE(seats.count(want.id)) << want.id;
        EXPECT_EQ(seats[want.id].first, want.sprite) << want.id;
        EXPECT_EQ(seats[want.id].second, want.frame) << want.id;
    }
    // The players are listed in the order they were added, so index 3 is "tooFar".
    EXPECT_TRUE(avatars.Users()[3].FBPath.empty()) << "a blank social id is no path";

    // With the Japanese language the Japanese list, its last one past the end.
    seats.clear();
    // The seats were emptied first, so what is read below must come from the second Load. The same
    // bots now give "bot_ja_03" and, for 99, the shorter list's last picture, "bot_ja_09".
    collections->SetLanguageCodeForTests("ja_JP");
    avatars.Load();
    EXPECT_EQ(seats["b3_ bot"].first, "bot_ja_03");
    EXPECT_EQ(seats["b99_ bot"].first, "bot_ja_09");
}

TEST_F(Avatars, SocialPicturesArriveLaterFallBackOnErrorAndLateAnswersAreDropped) {
    AvatarController& avatars = *AvatarController::Instance();
    avatars.UserAvatarByPath("friend", "123", "", "Frame_King", 2);
    avatars.UserAvatarByPath("broken", "456", "", "", 7);
    avatars.Load();
    ASSERT_EQ(network->pending.size(), 2u);
    // Only the start of the path is compared, because the value of the token follows it.
    EXPECT_EQ(network->pending[0].first.rfind("123/picture?height=200&width=200&access_token=", 0), 0u)
        << network->pending[0].first;
    EXPECT_EQ(seats["friend"].first, "") << "no picture until the network answers";

    // The first part of an answer is the error and the second the picture's bytes; an empty error
    // means success.
    network->pending[0].second({{}, "picture-bytes"});
    const std::string kept = seats["friend"].first;
    EXPECT_EQ(kept.rfind("photo_", 0), 0u) << kept;
    EXPECT_EQ(seats["friend"].second, "Frame_King");
    // The sprite name is also the file name: the received bytes are kept as a .png in the pictures
    // folder.
    EXPECT_TRUE(std::filesystem::exists(AvatarAdapter::PicturesFolder() / (kept + ".png")));
    network->pending[1].second({"graph error", {}});
    EXPECT_EQ(seats["broken"].first, "avatar_07") << "the default avatar of its card";

    // A new match: an answer for the old list changes no seat.
    avatars.Load();
    // The second Load asks again for both friends, also for the one whose picture has already
    // arrived. Requests 2 and 3 therefore belong to the list that is cleared next.
    ASSERT_EQ(network->pending.size(), 4u);
    avatars.Clear();
    seats.clear();
    // Neither late answer may touch a seat: not the picture that arrived, nor the fallback avatar
    // that an error would normally bring.
    network->pending[2].second({{}, "picture-bytes"});
    network->pending[3].second({"graph error", {}});
    EXPECT_TRUE(seats.empty());
    errors.clear();
}

TEST_F(Avatars, PictureAddressesAreDownloadedOrFallBack) {
    AvatarController& avatars = *AvatarController::Instance();
    // With no social id the address is the next source, and the avatar of card 3 stands behind it.
    avatars.UserAvatarByPath("byAddress", "", "https://pictures.example/p.png", "", 3);
    avatars.Load();
    EXPECT_EQ(seats["byAddress"].first, "avatar_03") << "no download in this build: the default avatar";

    std::vector<std::pair<std::string, dialogs::AvatarHooks::PictureDone>> downloads;
    // Starts from the hooks already set and changes only the download, so the seats are still
    // recorded.
    dialogs::AvatarHooks hooks = AvatarAdapter::Hooks();
    hooks.downloadPicture = [&downloads](const std::string& address, dialogs::AvatarHooks::PictureDone done) {
        downloads.emplace_back(address, std::move(done));
    };
    AvatarAdapter::SetHooks(hooks);
    avatars.Load();
    avatars.Load();
    // Each Load starts a download of its own, even though the first is still unanswered.
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].first, "https://pictures.example/p.png");
    downloads[0].second("404 Not Found", {});
    EXPECT_EQ(seats["byAddress"].first, "avatar_03");
    // A later success replaces the fallback that the failed first download had put on the seat.
    downloads[1].second({}, "png");
    EXPECT_EQ(seats["byAddress"].first.rfind("photo_", 0), 0u);
    errors.clear();
}

TEST_F(Avatars, TheLoggedInPlayerShowsTheSocialPictureOnceItArrives) {
    // As the shell connects them.
    online::FacebookController::Instance()->SetAvatarLoadedHook([] { AvatarAdapter::LoadAvatar(); });
    // Set before the login call, because this network never answers a permission request.
    network->loggedIn = true;
    online::FacebookController::Instance()->LogInFacebook();  // asks for the player's picture
    ASSERT_EQ(network->pending.size(), 1u);
    AvatarController::Instance()->Load();
    // While the picture is still on its way, Load does not show the default avatar in its place.
    EXPECT_EQ(player.first, "") << "nothing before the picture arrives";
    // The answer stores the picture and then runs the hook set above, whose LoadAvatar call gives
    // it to the player's icon.
    network->pending.front().second({{}, "own-picture"});
    EXPECT_EQ(player.first.rfind("photo_", 0), 0u) << player.first;
    EXPECT_EQ(AvatarAdapter::GetAvatar(), player.first);
    network->loggedIn = false;
    // Once logged out, the social picture is no longer used and the saved choice counts again,
    // which is index 0 in a new game.
    EXPECT_EQ(AvatarAdapter::GetAvatar(), "avatar_00");
}

TEST_F(Avatars, AnImageIdWrittenWithBlanksFindsItsIllustrationAndAnUnknownOneNone) {
    dialogs::PicturesController& pictures = *dialogs::PicturesController::Instance();
    EXPECT_EQ(pictures.PictureFor("pic_flag_japan"), "pic_flag_japan");
    // Blanks are removed inside the id as well as around it, and a tab counts as one.
    EXPECT_EQ(pictures.PictureFor(" pic_flag_ japan\t"), "pic_flag_japan");
    EXPECT_EQ(pictures.PictureFor("pic_no_such_picture"), "");
    EXPECT_EQ(dialogs::PicturesController::Key("city 12"), "city12");
}

class AvatarDialog : public Avatars {
protected:
    // The base constructor has already loaded the save and the collections. The dialog is
    // registered with the builder before Init, so that it can be found by its id afterwards.
    AvatarDialog() {
        registry = ui::WindowController::Instance();
        dialogs::WindowAvatars::Register(registry->Builder());
        registry->Init();
    }
    // Shows the dialog and lets half a second pass, 30 frames, before handing it out, so that a
    // test does not act on it in the frame it was opened.
    dialogs::WindowAvatars& Open() {
        ui::UIWindow* window = registry->GetWindow(dialogs::WindowAvatars::kWindowId);
        window->Show("visible");
        engine->RunFor(0.5, kFrame);
        return *window->GetGameObject().GetComponent<dialogs::WindowAvatars>();
    }
    ui::WindowController* registry = nullptr;
};

TEST_F(AvatarDialog, ShowsEveryDefaultAvatarKeepsTheChoiceAndClosesAfterALogin) {
    dialogs::WindowAvatars& dialog = Open();
    const auto& rows = dialog.Rows();
    // One row for each default avatar, so the dialog grows with the collection.
    ASSERT_EQ(static_cast<int>(rows.size()), collections->GetDefaultIconsCount());
    EXPECT_TRUE(rows[0]->IsSelected()) << "a new player's first avatar";
    EXPECT_EQ(SaveController::GetDefaultAvatarIndex(), 0);

    ASSERT_TRUE(rows[7]->GetGameObject().GetComponent<engine::Button>()->Click());
    // Checks each row, not just the clicked one: the first row must lose its mark when row 7 gets
    // it.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->IsSelected(), i == 7) << i;
    EXPECT_EQ(SaveController::GetDefaultAvatarIndex(), 7);
    // Reads the save again, so the 7 found below comes from storage and not from memory.
    SaveController::Load();  // saved at once
    EXPECT_EQ(SaveController::GetDefaultAvatarIndex(), 7);

    // Without a login the hook leaves it open; after one it closes, also
    // when opened again later.
    AvatarAdapter::LoadAvatar();
    engine->RunFor(0.5, kFrame);
    EXPECT_TRUE(registry->IsWindowOpen(dialogs::WindowAvatars::kWindowId));
    network->loggedIn = true;
    for (int opening = 0; opening < 2; ++opening) {
        // The first pass uses the dialog still open from above; the second opens it again, to show
        // that the hook still closes it after an earlier close.
        if (opening > 0) Open();
        AvatarAdapter::LoadAvatar();
        engine->RunFor(0.5, kFrame);
        EXPECT_FALSE(registry->IsWindowOpen(dialogs::WindowAvatars::kWindowId)) << "opening " << opening;
    }
    EXPECT_EQ(SaveController::GetDefaultAvatarIndex(), 7) << "closing keeps the choice";
}

}  // namespace
