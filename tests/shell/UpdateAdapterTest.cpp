// The update check: the build number against the cloud value, one cloud
// read per 15-minute window by the minutes field, and the store page.
#include "ShellFixture.h"

namespace shelltest {
namespace {

using dialogs::UpdateAdapter;
using dialogs::UpdateStatus;

// Fixes the installed build at 40 and replaces the cloud read with a reader that only counts its
// calls and says whether the database is ready. The cloud value does not come from the reader: a
// test calls CheckUpdate, which leaves the status at start while an answer is awaited, and then
// hands the value to SetData, which moves it to complete.
class UpdateCheckTest : public ShellTest {
protected:
    UpdateCheckTest() {
        UpdateAdapter::SetBundleVersion(40);
        // The count rises before readiness is reported, so a read that finds the database unready
        // is counted too. The lambda holds this fixture, so it must not be called after the test
        // ends.
        UpdateAdapter::SetConfigReader([this] {
            ++reads;
            return ready;
        });
    }
    int reads = 0;
    bool ready = true;
};

TEST_F(UpdateCheckTest, CloudValueDecidesWhetherAnUpdateIsNeeded) {
    struct Case {
        nlohmann::json value;
        bool needUpdate;
    };
    // An update is needed only when the value is a whole number above 40, as a number or as text:
    // "41" counts and an equal 40 does not. Text with a trailing letter, null and an object mean
    // no update, and so does 4.5e9, which is too large for a 32-bit integer.
    const Case cases[] = {
        {40, false}, {41, true}, {39, false}, {"41", true}, {"40", false}, {"forty", false},
        {nullptr, false}, {nlohmann::json::object(), false}, {"41x", false}, {4.5e9, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset state, because a known update ends further checking: the
        // result of 41 would otherwise carry over into the case for 39.
        UpdateAdapter::ResetForTests();
        UpdateAdapter::SetBundleVersion(40);
        UpdateAdapter::SetConfigReader([] { return true; });
        UpdateAdapter::CheckUpdate();
        ASSERT_EQ(UpdateAdapter::GetUpdateStatus(), UpdateStatus::start);
        UpdateAdapter::SetData(c.value);
        EXPECT_EQ(UpdateAdapter::GetUpdateStatus(), UpdateStatus::complete) << c.value.dump();
        EXPECT_EQ(UpdateAdapter::NeedUpdate(), c.needUpdate) << c.value.dump();
    }
}

TEST_F(UpdateCheckTest, ReadsAtMostOncePerWindowByTheMinutesField) {
    struct Request {
        double minutesAfterFirst;
        int readsSoFar;
    };
    // Only the minutes field of the time counts, not the hours: 65 minutes after the first read it
    // stands just 5 further on, inside the window, so no read follows. At 76 minutes it stands 16
    // further on and the second read happens.
    const Request requests[] = {{0, 1}, {10, 1}, {65, 1}, {76, 2}};
    double at = 0;
    for (const Request& r : requests) {
        // Advance moves the clock by a difference in seconds, while the table holds minutes since
        // the first request: from 10 to 65 it advances 55 * 60 = 3300 s.
        clock->Advance((r.minutesAfterFirst - at) * 60.0);
        at = r.minutesAfterFirst;
        UpdateAdapter::CheckUpdate();
        // Only a check that really began a read waits for a value. The 30 is below build 40, so no
        // known update arises that would stop the later reads by itself.
        if (UpdateAdapter::GetUpdateStatus() == UpdateStatus::start) UpdateAdapter::SetData(30);
        EXPECT_EQ(reads, r.readsSoFar) << r.minutesAfterFirst << " min";
    }
}

TEST_F(UpdateCheckTest, KnownUpdateNeedsNoMoreReadsAndAnUnreadyDatabaseMeansNone) {
    UpdateAdapter::CheckUpdate();
    UpdateAdapter::SetData(99);
    ASSERT_TRUE(UpdateAdapter::NeedUpdate());
    clock->Advance(3600.0 * 5);
    UpdateAdapter::CheckUpdate();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(UpdateAdapter::GetUpdateStatus(), UpdateStatus::complete);

    UpdateAdapter::ResetForTests();
    // With the reader answering false no value will arrive through SetData, so CheckUpdate itself
    // has to finish the check.
    ready = false;
    UpdateAdapter::SetConfigReader([this] {
        ++reads;
        return ready;
    });
    UpdateAdapter::CheckUpdate();
    EXPECT_EQ(UpdateAdapter::GetUpdateStatus(), UpdateStatus::complete) << "polling never hangs";
    EXPECT_FALSE(UpdateAdapter::NeedUpdate());
}

TEST_F(UpdateCheckTest, AFailingReadIsReportedUnderItsFixedTextNotAsACrash) {
    UpdateAdapter::SetConfigReader([]() -> bool { throw std::runtime_error("socket closed"); });
    UpdateAdapter::CheckUpdate();
    EXPECT_EQ(UpdateAdapter::GetUpdateStatus(), UpdateStatus::complete);
    bool reported = false;
    // Every recorded event is searched, since the exception's own text must appear in none of
    // them, while the fixed name must appear as a game error.
    for (const platform::AnalyticsEvent& e : platform::AnalyticsSink::Events()) {
        EXPECT_EQ(e.name.find("socket closed"), std::string::npos) << e.service << " " << e.kind << ": " << e.name;
        reported = reported || (e.service == "game" && e.kind == "error" && e.name == "OnApplicationPause CheckUpdate");
    }
    EXPECT_TRUE(reported);
}

TEST_F(UpdateCheckTest, RequiredUpdateOnTheMapShowsTheNoticeWhoseButtonOpensTheStore) {
    dialogs::StoreLauncher::SetStoreUrl("https://store.example/quizmap");
    EnterMap();
    UpdateAdapter::CheckUpdate();
    UpdateAdapter::SetData(41);
    UpdateAdapter::UpdateGame();
    dialogs::WindowSystemMessage& message = *Game()._systemMessage;
    EXPECT_EQ(message.GetGameObject().GetComponent<ui::UIWindow>()->GetCurrentState(), "visible:update");
    Run(0.5);
    ASSERT_TRUE(message._updateButton->Click());
    // Comparing the whole list also proves that one click opens the page once.
    EXPECT_EQ(dialogs::StoreLauncher::Opened(), std::vector<std::string>{"https://store.example/quizmap"});
}

TEST(StoreLauncherTest, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // Besides requiring http or https, the check refuses spaces and line breaks anywhere in the
    // address. A leading dash matters because the opener would read such an argument as an option.
    for (const Case& c : {Case{"https://store.example/app?id=1", true}, Case{"http://store.example", true},
                          Case{"--help", false}, Case{"file:///etc/passwd", false}, Case{"https://a b", false},
                          Case{"", false}, Case{"javascript:alert(1)", false}, Case{"https://x\n-y", false}})
        EXPECT_EQ(dialogs::StoreLauncher::IsAcceptableUrl(c.url), c.accepted) << c.url;

    dialogs::StoreLauncher::ResetForTests();
    std::vector<std::vector<std::string>> runs;
    // The runner stands in for starting a program: it records the argument list and reports
    // success.
    dialogs::StoreLauncher::SetRunner([&runs](const std::vector<std::string>& argv) {
        runs.push_back(argv);
        return true;
    });
    dialogs::StoreLauncher::SetStoreUrl("https://store.example/x;rm -rf");
    dialogs::StoreLauncher::OpenStoreURL();
    EXPECT_TRUE(runs.empty()) << "an address with a space is refused";
    dialogs::StoreLauncher::SetStoreUrl("https://store.example/x;$(id)");
    dialogs::StoreLauncher::OpenStoreURL();
    // The refused address added nothing, so this single run belongs to the second call.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-open", "https://store.example/x;$(id)"}))
        << "one argument, no shell";
    // The runner refers to the local list of runs, so it must not stay installed once this test
    // returns.
    dialogs::StoreLauncher::ResetForTests();
}

}  // namespace
}  // namespace shelltest
