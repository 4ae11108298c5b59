// The match model's rules: early end of a round, round starts after a
// time-out and after a removal, the answer table, the non-answer removal,
// immunities, the error limits, the place and the match-end statistics.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuizTestSupport.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"
#include "quiz/QuizRules.h"

namespace quiz_test {
namespace {

// Feeds the match model answers, time-outs and removals and checks what it makes of them. The
// fixture seats five people, loads fourteen questions and starts the first round; tests then write
// records through SetUser or UpdateAnswer and read the outcome from the answer table, the seats
// and the headless field's call log. Time moves when a test runs frames, so most expected times
// are offsets from `start`. Tests with a table rebuild the fixture for each row by calling SetUp
// and TearDown themselves. The plain tests at the end check the pure rules or build their own
// QuizWorld for the midnight clock, the match counter and the win series.
const std::vector<std::string> kPeople = {"p1", "p2", "p3", "p4"};

// A match of five people (the local player and p1..p4), no bots, first
// round starting at the server clock + 2.
class QuizModelTest : public ::testing::Test {
protected:
    // Builds the world first, since the model and field are reached through it. emplace destroys
    // an existing world before constructing the next, which matters when a test calls this again:
    // the old destructor resets shared singletons and deletes the save folder, and must not do so
    // after the new world is up. The local player is added first and takes seat 0, so p1 to p4 sit
    // in seats 1 to 4. The start time is set before CreateQuestion opens the round.
    void SetUp() override {
        world.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Quiz().Clear();
        field().Clear();
        field().autoPlay = false;
        field().SetUsers(kLocal);
        for (const auto& p : kPeople) field().SetUsers(p);
        for (int i = 0; i < 14; ++i) field().AddQuestion(i, quiz::QuestionParse::PlaceholderQuestion());
        start = world->Now() + 2;
        Quiz().SetStartTimer(start);
        field().CreateQuestion();
        ASSERT_FALSE(field().seats[0].isKick);
    }
    // Destroying the world detaches the field from the model and resets the shared singletons, so
    // no answers or save data leak into the next test or row.
    void TearDown() override { world.reset(); }
    static quiz::QuizController& Quiz() { return QuizWorld::Quiz(); }
    HeadlessField& field() { return *world->field; }
    // Player `id` answers the current round now.
    void Answer(const std::string& id, bool right, double at) {
        // The count starts at 1 while records are indexed from 0, so the first round writes
        // question 0. The last argument marks the question as answered.
        Quiz().SetUser(id, at, Quiz().CurrentQuestionCount() - 1, right, true);
    }

    // Optional so that SetUp can construct it late and replace it between table rows.
    std::optional<QuizWorld> world;
    double start = 0;
};

TEST_F(QuizModelTest, FirstRoundStartShowsTheStartCard) {
    EXPECT_TRUE(Quiz().IsStartQuiz());
    EXPECT_EQ(Quiz().CurrentQuestionCount(), 1);
    EXPECT_DOUBLE_EQ(Quiz().GetStartGame(), start);
    EXPECT_DOUBLE_EQ(field().startRoundTimer, start);
    EXPECT_TRUE(field().viewStartCard);
    EXPECT_FALSE(field().viewIncreaseReward);
}

// Early end: the round ends once everyone still in has answered.
TEST_F(QuizModelTest, RoundEndsEarlyWhenEveryoneStillInHasAnswered) {
    // expectedOffset is the time from the last answer to the next round's start: 1 s normally, 1 +
    // 2 s after a loss.
    struct Case {
        const char* name;
        int removedBefore;  // opponents removed before the round
        bool lost;          // an opponent was lost during the round
        double expectedOffset;
    };
    const Case cases[] = {
        {"all five answer", 0, false, 1.0},
        {"one removed earlier: four answers end it", 1, false, 1.0},
        {"an opponent lost this round: 2 s later", 0, true, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A removed player is no longer waited for: without p1, the local player and p2 to p4 make
        // four answers, and the fourth ends the round.
        for (int i = 0; i < c.removedBefore; ++i) field().Kick(kPeople[static_cast<std::size_t>(i)]);
        if (c.lost) Quiz().SetLost();
        std::vector<std::string> players = {kLocal};
        for (std::size_t i = static_cast<std::size_t>(c.removedBefore); i < kPeople.size(); ++i)
            players.push_back(kPeople[i]);
        // Each call adds half a second before passing the time on. Five players answer at start +
        // 3.5 to start + 5.5, so the next round is due at start + 6.5, or start + 8.5 after a
        // loss.
        double at = start + 3;
        for (std::size_t i = 0; i + 1 < players.size(); ++i) {
            Answer(players[i], true, at += 0.5);
            ASSERT_EQ(Quiz().CurrentQuestionCount(), 1) << "ended before " << players[i + 1] << " answered";
        }
        // The last answer is wrong on purpose: answering ends the round, being right is not
        // needed.
        Answer(players.back(), false, at += 0.5);
        ASSERT_EQ(Quiz().CurrentQuestionCount(), 2);
        // No frame has run, so the next start must come from the answer's own time, not from the
        // current clock.
        EXPECT_DOUBLE_EQ(Quiz().GetStartGame(), at + c.expectedOffset);
        EXPECT_DOUBLE_EQ(field().startRoundTimer, at + c.expectedOffset);
        EXPECT_EQ(field().viewIncreaseReward, c.lost);
        EXPECT_FALSE(field().viewStartCard);
        EXPECT_FALSE(field().startGame);
        EXPECT_EQ(field().viewResults, 1);
        EXPECT_FLOAT_EQ(Quiz().LostOffset, 0.0f) << "the delay applies once";
        TearDown();
    }
    // The last row tore its world down, so this gives the fixture one again before the framework's
    // own TearDown.
    SetUp();
}

TEST_F(QuizModelTest, RoundsRunToTimeAre16sApartAnd18sAfterALoss) {
    // Each start is counted from the previous planned start: start + 16, then start + 34 with the
    // 2 s for a loss, then start + 50 once that delay is used up.
    Quiz().TimeOver();
    EXPECT_DOUBLE_EQ(Quiz().GetStartGame(), start + 16);
    EXPECT_FALSE(field().viewIncreaseReward);
    Quiz().SetLost();
    Quiz().TimeOver();
    EXPECT_DOUBLE_EQ(Quiz().GetStartGame(), start + 16 + 18);
    EXPECT_TRUE(field().viewIncreaseReward);
    Quiz().TimeOver();
    EXPECT_DOUBLE_EQ(Quiz().GetStartGame(), start + 16 + 18 + 16);
    Quiz().Clear();
    Quiz().TimeOver();  // no round started: nothing
    EXPECT_EQ(Quiz().CurrentQuestionCount(), 0);
}

TEST_F(QuizModelTest, ACorrectRecordNeverTurnsWrongAndAWrongOneTurnsRightWithCoins) {
    Answer("p1", true, start + 3);
    // Remembers the count instead of assuming zero, because p1's right answer may already have
    // sent coins.
    const int flights = field().coinFlights;
    Answer("p1", false, start + 4);
    EXPECT_TRUE(Quiz().SaveUsersAnswer().Find("p1")->Find(0)->answer);
    Answer("p2", false, start + 3);
    EXPECT_EQ(field().coinFlights, flights);
    // The second answer to the same question upgrades the wrong record to right, and that change
    // is what pays the coins.
    Answer("p2", true, start + 5);
    EXPECT_TRUE(Quiz().SaveUsersAnswer().Find("p2")->Find(0)->answer);
    EXPECT_EQ(field().coinFlights, flights + 1);
}

TEST_F(QuizModelTest, PlayersAndRecordsKeepInsertionOrder) {
    Answer("p3", true, start + 3);
    Answer(kLocal, true, start + 4);
    Answer("p1", true, start + 5);
    std::vector<std::string> order;
    // The order is that of each player's first record; seat order would have put the local player
    // first and p1 before p3.
    for (const auto& [id, records] : Quiz().SaveUsersAnswer()) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"p3", kLocal, "p1"}));
    // A record for an earlier question made later is the player's last one.
    Quiz().SetUser("p4", start + 6, 0, false, false);
    Quiz().SetUser("p4", start + 7, 5, false, false);
    Quiz().SetUser("p4", start + 8, 2, false, false);
    // The questions arrive as 0, 5, 2, so Last goes by insertion and not by the highest index.
    EXPECT_EQ(Quiz().SaveUsersAnswer().Find("p4")->Last().currentQuest, 2);
}

// Non-answer removal: two unanswered questions in a row remove a person.
TEST_F(QuizModelTest, TwoUnansweredQuestionsInARowRemoveAPerson) {
    struct Case {
        const char* pattern;  // per question: 'a' answered, '-' ran out
        bool removed;
    };
    // What counts is adjacency, not the total: "-a-a-" has three unanswered questions and stays
    // in, while "--" has two and goes.
    const Case cases[] = {
        {"-", false}, {"-a-", false}, {"--", true}, {"a--", true}, {"-a-a-", false}, {"-a--", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        SetUp();
        const std::string pattern = c.pattern;
        // Each record is wrong, answered or not, so longer patterns also reach the error limit.
        // That removal needs seconds of running time, and no frame runs here, so it cannot blur
        // the result.
        for (std::size_t q = 0; q < pattern.size(); ++q)
            Quiz().SetUser("p1", start + 16.0 * static_cast<double>(q), static_cast<int>(q), false, pattern[q] == 'a');
        Quiz().CheckKick();
        EXPECT_EQ(field().seats[1].isKick, c.removed);
        EXPECT_FALSE(field().seats[2].isKick);
        TearDown();
    }
    SetUp();
}

TEST_F(QuizModelTest, BotsAreNeverRemovedForNotAnswering) {
    persistence::BotStrategySetting::BotStrategy strategy;
    QuizWorld::Bots().CreateBot(strategy, 0);
    // CreateBot appends to the list, so the new bot is the last one; its ID is what lets SetUser
    // tell it from a person.
    const std::string bot = QuizWorld::Bots().currentBots.back().ID;
    // A bot's filled-in record counts as a wrong answer, never as unanswered.
    Quiz().SetUser(bot, start, 0, false, false);
    // Moves on to the second round so that the next record belongs to the current question.
    Quiz().TimeOver();
    Quiz().SetUser(bot, start + 16, 1, false, false);
    Quiz().CheckKick();
    // Looks for the removal in the field's call log by ID, without needing to know a seat.
    EXPECT_FALSE(field().Called("Kick " + bot));
    const auto* records = Quiz().SaveUsersAnswer().Find(bot);
    ASSERT_NE(records, nullptr);
    for (const auto& [q, r] : *records) {
        EXPECT_TRUE(r.isAnswer);
        EXPECT_TRUE(r.isBots);
        EXPECT_FALSE(r.answer);
    }
}

TEST_F(QuizModelTest, AnImmunityCancelsOneErrorAndARoomRemovalFreezesTheCount) {
    // Three wrong answers, questions 0 to 2, give three errors; the immunity on question 2 takes
    // the count to 2.
    for (int q = 0; q < 3; ++q) Quiz().SetUser("p1", start + q, q, false, true);
    EXPECT_EQ(field().GetWrongByID("p1"), 3);
    Quiz().UseImmunity("p1", 2);
    EXPECT_EQ(field().GetWrongByID("p1"), 2);
    EXPECT_TRUE(Quiz().SaveUsersAnswer().Find("p1")->Last().UseImmunity);
    EXPECT_TRUE(field().Called("UseImmunity p1"));
    Quiz().Kick("p1");
    EXPECT_TRUE(field().seats[1].isKick);
    EXPECT_TRUE(Quiz().SaveUsersAnswer().Find("p1")->Last().Kick);
    // Would be one more error, but a removed player's count stays where the removal left it.
    Quiz().SetUser("p1", start + 4, 3, false, true);
    EXPECT_EQ(field().GetWrongByID("p1"), 2) << "the count is no longer updated";
    // A player without records: nothing happens.
    Quiz().Kick("nobody");
    Quiz().UseImmunity("nobody", 0);
    EXPECT_FALSE(field().Called("Kick nobody"));
}

TEST_F(QuizModelTest, AHumanOpponentAtItsLimitIsRemovedFiveSecondsLaterUnlessAnImmunityArrives) {
    struct Case {
        bool extraTry;
        int errorsToLimit;
        bool immunity;
    };
    // The limit is three errors, or four with an extra try; the third row cancels one error during
    // the wait.
    for (const Case c : {Case{false, 3, false}, Case{true, 4, false}, Case{false, 3, true}}) {
        SCOPED_TRACE(std::string(c.extraTry ? "extra try" : "no extra try") + (c.immunity ? ", immunity" : ""));
        SetUp();
        field().SetExtry("p2", c.extraTry, false);
        // Stops one error short of the limit, to show that the wait does not begin early.
        for (int q = 0; q < c.errorsToLimit - 1; ++q) Quiz().SetUser("p2", start, q, false, true);
        EXPECT_FALSE(field().seats[2].viewImmunity);
        Quiz().SetUser("p2", start, c.errorsToLimit - 1, false, true);
        EXPECT_TRUE(field().seats[2].viewImmunity) << "at the limit the wait starts";
        // At 0.1 s a frame this is 45 frames, still inside the five seconds. The further second
        // below brings the total to 5.5 s, past the deadline.
        world->Run(4.5);
        // Brings the count from 3 down to 2 before the deadline, so the pending removal must not
        // happen.
        if (c.immunity) Quiz().UseImmunity("p2", c.errorsToLimit - 1);
        EXPECT_FALSE(field().seats[2].isKick);
        world->Run(1.0);
        EXPECT_EQ(field().seats[2].isKick, !c.immunity);
        TearDown();
    }
    SetUp();
}

TEST(QuizRulesTest, ErrorLimitsAndClamp) {
    struct Case {
        int errors;
        bool extra;
        int shown;
        bool atLimit;
    };
    // The shown count stops at the limit: 5 errors show as 3, or 6 as 4 with an extra try. The
    // same 3 is at the limit without the extra try and below it with one.
    const Case cases[] = {{0, false, 0, false}, {2, false, 2, false}, {3, false, 3, true}, {5, false, 3, true},
                          {3, true, 3, false},  {4, true, 4, true},   {6, true, 4, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(quiz::QuizRules::ClampErrors(c.errors, c.extra), c.shown) << c.errors << " " << c.extra;
        // Passes the clamped count, so AtLimit has to hold at exactly the limit and not just
        // beyond it.
        EXPECT_EQ(quiz::QuizRules::AtLimit(c.shown, c.extra), c.atLimit) << c.errors << " " << c.extra;
    }
}

TEST(QuizRulesTest, UserPlace) {
    using Seat = quiz::QuizRules::OpponentSeat;
    struct Case {
        const char* name;
        std::vector<Seat> opponents;
        int place;
    };
    // The place is one more than the number of opponents still in. With extra try and a lost
    // connection, 3 errors is one short of the limit of 4 and drops out, while 2 errors still
    // counts, giving place 2.
    const Case cases[] = {
        {"all four opponents in", {{}, {}, {}, {}}, 5},
        {"all removed: the local player wins", {{true}, {true}, {true}, {true}}, 1},
        {"one left", {{true}, {true}, {false}, {true}}, 2},
        {"lost connection one error from the limit does not count",
         {{false, 2, false, true}, {true}, {true}, {true}}, 1},
        {"with extra try the limit is 4", {{false, 2, true, true}, {false, 3, true, true}, {true}, {true}}, 2},
        {"connected one error from the limit counts", {{false, 2, false, false}, {true}, {true}, {true}}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(quiz::QuizRules::UserPlace(c.opponents), c.place) << c.name;
}

TEST_F(QuizModelTest, AnswerMessagesFromTheRoom) {
    // In a room message "question" carries whether the answer was right, and "current_question"
    // the index.
    auto message = [](bool right, double createdMs, int q) {
        nlohmann::json j = {{"question", right}, {"created", createdMs}, {"current_question", q}};
        return SnapshotOf("msg", j);
    };
    const double ms = (kServerStart + 3) * 1000.0;
    Quiz().UpdateAnswer("p1", message(true, ms, 0));
    EXPECT_TRUE(field().Called("Answer p1 1"));
    const auto* r = Quiz().SaveUsersAnswer().Find("p1")->Find(0);
    ASSERT_NE(r, nullptr);
    // The message time in milliseconds since 1970 becomes seconds on the match clock: three
    // seconds after noon is 43203.
    EXPECT_DOUBLE_EQ(r->Timer, kNoon + 3);
    EXPECT_TRUE(r->isAnswer);
    // A repeated message is recorded without being shown again.
    field().calls.clear();
    Quiz().UpdateAnswer("p1", message(false, ms + 500, 0));
    EXPECT_FALSE(field().Called("Answer p1 0"));
    // A malformed message is logged and dropped.
    LogCapture log;
    // Both values have the wrong type and the question index is absent; the model must report this
    // without throwing out of the call.
    nlohmann::json bad = {{"question", nlohmann::json::array()}, {"created", "soon"}};
    Quiz().UpdateAnswer("p2", SnapshotOf("bad", bad));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, " UpdateAnswer"));
    // Nothing may be stored for p2, not even an empty entry, since that would make the player
    // appear in the answer table.
    EXPECT_EQ(Quiz().SaveUsersAnswer().Find("p2"), nullptr);
}

// An answer's "created" (server milliseconds since 1970) lands on the match
// clock's count, which runs on past 86 400 after midnight until the next
// sync, so an answer around midnight stays seconds, not a day, from its
// question.
TEST(QuizAnswerTimeTest, AnAnswerAroundMidnightStaysOnTheMatchClocksDay) {
    constexpr std::int64_t kDay = 86400;
    // Integer division drops the part of the day already passed, and adding one day gives the next
    // midnight, here 43200 s after the noon start.
    const std::int64_t midnight = (kServerStart / kDay + 1) * kDay;  // the next 00:00 UTC
    struct Case {
        const char* name;
        std::int64_t syncedAt;  // server seconds since 1970 at the clock's sync
        double run;             // seconds played since then
        double createdAt;       // the answer's server time, seconds since 1970
        double timer;           // the answer's time on the match clock
    };
    // The expected time is the clock's reading at the sync plus the distance from sync to answer.
    // Synced 10 s before midnight, the clock reads 86390; an answer 11.5 s later gives 86401.5 and
    // does not wrap to 1.5. Synced at 5 s past midnight, an answer from 6 s earlier gives -1.
    const Case cases[] = {
        {"midday, no wrap", midnight - kDay / 2, 3, midnight - kDay / 2 + 2.0, 43202.0},
        {"synced before midnight, answered before it", midnight - 10, 5, midnight - 6.0, 86394.0},
        {"synced before midnight, answered after it", midnight - 10, 12, midnight + 1.5, 86401.5},
        {"synced after midnight, answer written before it", midnight + 5, 1, midnight - 1.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuizWorld world("midnight");
        // QuizWorld has already synced the clock to noon, so the row's own sync has to come after
        // it and before any frames run.
        online::FireBaseController::Instance()->SetServerTimeForTests(
            std::chrono::system_clock::time_point(std::chrono::seconds(c.syncedAt)));
        world.Run(c.run);
        auto& quiz = QuizWorld::Quiz();
        quiz.Clear();
        world.field->SetUsers(kLocal);
        world.field->SetUsers("p1");
        quiz.SetStartTimer(world.Now() - 3);
        const nlohmann::json m = {{"question", true}, {"created", c.createdAt * 1000.0}, {"current_question", 0}};
        quiz.UpdateAnswer("p1", SnapshotOf("msg", m));
        const auto* records = quiz.SaveUsersAnswer().Find("p1");
        ASSERT_NE(records, nullptr);
        const auto* r = records->Find(0);
        ASSERT_NE(r, nullptr);
        // Times since 1970 are so large that neighbouring doubles lie about 2.4e-7 s apart, hence
        // a tolerance instead of exact equality.
        EXPECT_NEAR(r->Timer, c.timer, 1e-6);
    }
}

TEST(QuizMatchCounterTest, TheSixthMatchIsTheFirstOnline) {
    QuizWorld world("counter");
    // The counter equals n at each check and goes up afterwards. It ends at 7, well past the
    // offline matches, so Init below looks for an online mode.
    for (int n = 0; n <= 6; ++n) {
        EXPECT_EQ(QuizWorld::Quiz().FirstBotsGame(), n < 5) << n;
        persistence::SaveController::QuizCounter();
    }
    // No online transport wired: Init logs and leaves no mode.
    LogCapture log;
    QuizWorld::Quiz().Init();
    EXPECT_EQ(QuizWorld::Quiz().CurrentMode, nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no online match mode"));
}

TEST(QuizSeriesTest, ALossAfterWinsSendsTheSeriesAndResetsIt) {
    QuizWorld world("series");
    auto& quiz = QuizWorld::Quiz();
    std::vector<std::pair<bool, int>> streaks;
    quiz::QuizHooks hooks;
    // Records each call as a pair of result and series length, so the order of calls is checked as
    // well.
    hooks.winningStreak = [&](const persistence::QuizCompleteData& d, int v) { streaks.emplace_back(d.isWin, v); };
    quiz.SetHooks(hooks);
    auto seriesEvents = [] {
        std::vector<std::string> names;
        // Keeps events by prefix, as ending a match sends others to the same sink.
        for (const auto& e : platform::AnalyticsSink::Events())
            if (e.name.rfind("Wins series", 0) == 0) names.push_back(e.name);
        return names;
    };
    quiz.SendAnalytic(false);
    EXPECT_TRUE(seriesEvents().empty());
    EXPECT_TRUE(streaks.empty()) << "a loss with no series sends nothing more";
    // The series grows to 3. The loss that follows reports that length in its event and resets it,
    // so the hook already gets 0.
    for (int i = 0; i < 3; ++i) quiz.SendAnalytic(true);
    quiz.SendAnalytic(false);
    EXPECT_EQ(seriesEvents(), (std::vector<std::string>{"Wins series 3"}));
    EXPECT_EQ(streaks, (std::vector<std::pair<bool, int>>{{true, 1}, {true, 2}, {true, 3}, {false, 0}}));
    EXPECT_EQ(quiz.winnerSeries, 0);
    // Every finished match counts, lost or won: one loss, three wins and one loss make five.
    EXPECT_EQ(persistence::SaveController::GetQuizCounter(), 5);
    bool sawComplete = false;
    // The match number includes the opening loss, so the third win is match 4.
    for (const auto& e : platform::AnalyticsSink::Events()) sawComplete |= e.name == "Complete quiz 4_Win";
    EXPECT_TRUE(sawComplete);
}

}  // namespace
}  // namespace quiz_test
