// The game's own rewarded ad on "Window:Ad": the countdown must run out
// before closing earns the reward (the energy ticket of the inventory).
#include "dialogs/WindowAd.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "engine/Button.h"
#include "platform/AdsController.h"
#include "ui/UIWidget.h"
#include "ui/WindowController.h"

namespace {

using dialogs::WindowAd;
using dialogs_test::kFrame;
using platform::AdsAdapter;

// Plays the in-game rewarded ad through the ads adapter and checks that the reward callback runs
// only if the window is closed after its countdown. The fixture registers the window, installs it
// as presenter and then starts the adapter without an outside provider, so ShowAds ends up in this
// window.
class Ad : public dialogs_test::DialogTest {
protected:
    Ad() {
        LoadNewGame();
        registry = ui::WindowController::Instance();
        WindowAd::Register(registry->Builder());
        registry->Init();
        WindowAd::InstallPresenter();
        platform::AdsController::Instance()->SetProvider(nullptr);  // the in-game ads
        AdsAdapter::Init();
        engine->RunFor(0.1, kFrame);
    }
    // Removes the presenter so that later tests do not show ads through this fixture's window.
    ~Ad() override { platform::InGameAdProvider::SetPresenter(nullptr); }
    ui::UIWindow& Window() { return *registry->GetWindow(WindowAd::kWindowId); }
    void Close() {
        ui::UIWidget* widget = Window().GetWidgetById("Button:Ad:Close");
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->GetGameObject().GetComponent<engine::Button>()->Click());
        engine->RunFor(0.3, kFrame);
    }

    ui::WindowController* registry = nullptr;
};

TEST_F(Ad, ClosedEarlyNoTicketWatchedToTheEndOneTicket) {
    ASSERT_TRUE(AdsAdapter::IsReady());
    int tickets = 0;
    AdsAdapter::ShowAds([&tickets] { ++tickets; });
    engine->RunFor(0.5, kFrame);
    EXPECT_EQ(Window().GetCurrentState(), "visible");
    // Together with the half second above, 2.5 seconds have passed, which is still within the
    // countdown.
    engine->RunFor(2.0, kFrame);
    Close();
    EXPECT_EQ(tickets, 0) << "closed before the countdown ran out";
    EXPECT_EQ(Window().GetCurrentState(), "hidden");

    ASSERT_TRUE(AdsAdapter::IsReady()) << "the next ad loaded";
    AdsAdapter::ShowAds([&tickets] { ++tickets; });
    // 5.5 seconds outlast the countdown. The count of 1 also shows that the first, abandoned ad
    // pays nothing later.
    engine->RunFor(5.5, kFrame);
    Close();
    EXPECT_EQ(tickets, 1);
}

}  // namespace
