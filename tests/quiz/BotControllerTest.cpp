// Bots: answer timing on the server clock, skill against difficulty, the
// offline tutorial rule, immunities and removal at the error limit,
// fifty-fifties, ids, room bots and the offline set's failures.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuizTestSupport.h"
#include "engine/Random.h"
#include "quiz/NonFireBaseMode.h"

namespace quiz_test {
namespace {

using Strategy = persistence::BotStrategySetting::BotStrategy;
using Entry = persistence::BotStrategySetting::Answers;

// Builds one answer entry without an emoji (index -1). The tests set the skill against the
// question's difficulty: 5 reaches the levels 1 to 5, while 0 reaches none of them and makes a bot
// that errs round after round. The timer is in seconds from the question's start.
Entry MakeEntry(int skill, float timer, bool tutorialRight = true) {
    Entry e;
    e.botsAnswer = skill;
    e.timer = timer;
    e.TutorialAnswer = tutorialRight;
    e.EmojiIndex = -1;
    return e;
}

// The local player and one bot with `strategy`; 14 questions of
// `difficulty`; the first question starts 2 s from now and is shown at once.
class BotTest : public ::testing::Test {
protected:
    // Builds the match in the order the field needs: clearing the field also clears the bots, so
    // it comes before CreateBot, and the questions are added before CreateQuestion, which would
    // remove the local player if it found none. The default match counter of 5 lies past the
    // matches with offline overrides, 0 to 4.
    void Start(const Strategy& strategy, int matchCounter = 5, int difficulty = 3) {
        world.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QuizWorld::SetMatchCounter(matchCounter);
        Quiz().Clear();
        // The offline mode records the local answers and reports the time-outs.
        Quiz().CurrentMode = std::make_unique<quiz::NonFireBaseMode>();
        field().Clear();
        field().answerDelay = 12.0;  // the player answers late, and right
        field().SetUsers(kLocal);
        Bots().CreateBot(strategy, 0);
        bot = Bots().currentBots.back().ID;
        for (int i = 0; i < 14; ++i) {
            auto q = quiz::QuestionParse::PlaceholderQuestion();
            q.DifficultyActive = difficulty;
            field().AddQuestion(i, q);
        }
        start = world->Now() + 2;
        Quiz().SetStartTimer(start);
        field().CreateQuestion();
    }
    static quiz::QuizController& Quiz() { return QuizWorld::Quiz(); }
    static quiz::BotController& Bots() { return QuizWorld::Bots(); }
    HeadlessField& field() { return *world->field; }
    // Valid after Start and for as long as the bot is in currentBots; each call looks the bot up
    // again instead of keeping a reference.
    const quiz::BotController::BotSettings& Bot() { return *Bots().FindBot(bot); }
    bool Answered() { return Quiz().IsAnswer(bot, Quiz().CurrentQuestionCount() - 1) && Bot().isAnswer; }

    std::optional<QuizWorld> world;
    std::string bot;
    double start = 0;
};

TEST_F(BotTest, ABotAnswersItsTimerAfterTheQuestionsStartOnTheServerClock) {
    Strategy s;
    s._Answers = {MakeEntry(5, 6.0f)};
    Start(s);
    // The question is shown 2 s before its start: the bot waits for the start.
    ASSERT_TRUE(world->RunUntil([&] { return Bot().isAnswer; }, 20));
    // The question is on screen 2 s early, so a timer counted from its showing would give 4.0 here
    // instead of 6.0. The 0.11 leaves room for the step in which the answer is noticed.
    EXPECT_NEAR(world->Now() - start, 6.0, 0.11);
    EXPECT_TRUE(field().Called("Answer " + bot + " 1"));
}

TEST_F(BotTest, AnOnlineBotIsRightWhenItsSkillReachesTheDifficulty) {
    Strategy s;
    s._Answers = {MakeEntry(3, 2.0f)};
    Start(s);
    // GetAnswer is asked directly, so no round has to run. With skill 3 the answers for
    // difficulties 1 to 5 are right, right, right, wrong, wrong.
    for (int difficulty = 1; difficulty <= 5; ++difficulty)
        EXPECT_EQ(Bots().GetAnswer(s._Answers[0], false, bot, difficulty), difficulty <= 3) << difficulty;
    Bots().DebugWrong = true;
    EXPECT_FALSE(Bots().GetAnswer(s._Answers[0], false, bot, 1));
}

TEST_F(BotTest, AnOfflineTutorialBotWithFewerErrorsThanThePlayerIsWrongUntilThePlayerIsRight) {
    Strategy s;
    s._Answers = {MakeEntry(1, 2.0f, true)};
    s.isTutorialBots = true;
    Start(s, /*matchCounter=*/0);
    auto* mode = Quiz().CurrentMode.get();
    struct Case {
        int playerErrors, botErrors;
        bool playerAnswered, playerRight;
        bool expected;
    };
    const Case cases[] = {
        {0, 0, false, false, true},  // as many errors as the player: its tutorial answer
        {1, 2, false, false, true},
        {2, 1, false, false, false},  // fewer errors than the player: wrong
        {2, 1, true, false, false},   // the player was wrong: still wrong
        {2, 1, true, true, true},     // the player was right: its tutorial answer
    };
    for (const auto& c : cases) {
        // Written straight to the seats, not through SetErrors, so that a case does not start the
        // handling of the error limit.
        field().seats[0].errors = c.playerErrors;
        field().SeatOf(bot)->errors = c.botErrors;
        mode->ResetUserAnswer();
        if (c.playerAnswered) {
            world->Run(1.0);
            mode->SetPlayerAnswer(0, c.playerRight, 14);
            // Sets the case's count once more, in case the time run or the recorded answer changed
            // it.
            field().seats[0].errors = c.playerErrors;
        }
        // Difficulty 5 is above the entry's skill of 1, so a true here comes from the tutorial
        // answer and not from the skill.
        EXPECT_EQ(Bots().GetAnswer(s._Answers[0], true, bot, 5), c.expected)
            << c.playerErrors << "/" << c.botErrors << " answered " << c.playerAnswered;
    }
    // An entry whose tutorial answer is wrong stays wrong.
    EXPECT_FALSE(Bots().GetAnswer(MakeEntry(5, 2.0f, false), true, bot, 1));
}

TEST_F(BotTest, WithTwoImmunitiesABotSurvivesItsLimitTwiceAndIsRemovedTheThirdTime) {
    Strategy s;
    s._Answers = {MakeEntry(0, 2.0f)};  // always wrong
    s.useImmunity = true;
    s.ImmunityCount = 2;
    Start(s);
    std::vector<double> limits, immunities;
    double removedAt = -1;
    int lastErrors = 0;
    std::size_t seenImmunities = 0;
    // The predicate doubles as the recorder: it notes the times of the events while the world
    // runs, and ends the run at the removal.
    world->RunUntil(
        [&] {
            const int errors = field().GetWrongByID(bot);
            // Counts the change to 3, not the time spent at 3, so one stay at the limit gives one
            // entry however many steps it lasts.
            if (errors == 3 && lastErrors != 3) limits.push_back(world->Now());
            lastErrors = errors;
            std::size_t n = 0;
            // The comparison is made before the conditional, so n counts the matching log entries.
            // The log only grows during the match, so a higher count than last time means a new
            // use.
            for (const auto& c : field().calls) n += c == "UseImmunity " + bot ? 1 : 0;
            if (n > seenImmunities) immunities.push_back(world->Now());
            seenImmunities = n;
            if (field().seats[1].isKick && removedAt < 0) removedAt = world->Now();
            return removedAt >= 0;
        },
        200);
    ASSERT_EQ(limits.size(), 3u);
    ASSERT_EQ(immunities.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const double wait = immunities[static_cast<std::size_t>(i)] - limits[static_cast<std::size_t>(i)];
        EXPECT_GE(wait, 0.5 - 1e-6);
        EXPECT_LE(wait, 2.0 + 0.11);
    }
    // With both immunities spent, the third limit ends in removal after 5 s, the same length as
    // the field's own wait of 1 s + 4 s.
    EXPECT_NEAR(removedAt - limits[2], 5.0, 0.11);
    EXPECT_TRUE(Bot().isKick);
}

TEST_F(BotTest, ABotWithoutImmunitiesIsRemovedFiveSecondsAfterItsLimitAndTheNextRoundStartsTwoSecondsLater) {
    Strategy s;
    s._Answers = {MakeEntry(0, 2.0f)};
    Start(s);
    // A second opponent, always right, keeps the match going after the removal.
    Strategy sure;
    sure._Answers = {MakeEntry(5, 2.0f)};
    Bots().CreateBot(sure, 1);
    Bots().currentBots.back().strategyIndex = 0;
    ASSERT_TRUE(world->RunUntil([&] { return field().GetWrongByID(bot) == 3; }, 100))
        << field().GetWrongByID(bot) << " rounds " << Quiz().CurrentQuestionCount() << " q " << field().CurrentQuestion
        << " result " << field().result.has_value() << " local kicked " << field().seats[0].isKick;
    const double limitAt = world->Now();
    const int round = Quiz().CurrentQuestionCount();
    const double roundStart = Quiz().GetStartGame();
    ASSERT_TRUE(world->RunUntil([&] { return field().seats[1].isKick; }, 10));
    EXPECT_NEAR(world->Now() - limitAt, 5.0, 0.11);
    ASSERT_TRUE(world->RunUntil([&] { return Quiz().CurrentQuestionCount() == round + 1; }, 20));
    // Start times are values held by the model, not moments noticed in a step, so they are
    // compared without the 0.11 tolerance. The lambda runs only when the check fails, because the
    // message is built then.
    EXPECT_DOUBLE_EQ(Quiz().GetStartGame() - roundStart, 18.0) << [&] {
        std::string t;
        for (double x : Quiz().QuestionTime) t += std::to_string(x - start) + " ";
        return t + " limit at " + std::to_string(limitAt - start);
    }();
    EXPECT_TRUE(field().viewIncreaseReward);
}

TEST_F(BotTest, FiftyFiftiesWaitForMaxErrorAndStopAtMaxFiftyFifty) {
    Strategy s;
    Entry e = MakeEntry(0, 8.0f);  // always wrong
    e.UseFiftyFifty = true;
    e.FiftyFiftyTimer = 4.0f;
    s._Answers = {e};
    s.MaxError = 2;
    s.MaxFiftyFifty = 1;
    s.useImmunity = true;
    // The bot errs in each round; the immunities keep it in the match past its third error, long
    // enough to show that a second fifty-fifty does not come.
    s.ImmunityCount = 5;
    Start(s);
    std::vector<int> errorsAtFifty;
    std::size_t seen = 0;
    world->RunUntil(
        [&] {
            std::size_t n = 0;
            for (const auto& c : field().calls) n += c == "ViewFiftyFifty " + bot ? 1 : 0;
            if (n > seen) errorsAtFifty.push_back(field().GetWrongByID(bot));
            seen = n;
            return Quiz().CurrentQuestionCount() >= 7;
        },
        200);
    ASSERT_EQ(errorsAtFifty.size(), 1u) << "at most MaxFiftyFifty per match";
    EXPECT_GE(errorsAtFifty[0], 2) << "none while it has fewer than MaxError errors";
    EXPECT_EQ(Bot().currentFiftyfifty, 1);
}

TEST_F(BotTest, EmojiFollowTheAnswer) {
    Strategy s;
    Entry e = MakeEntry(5, 3.0f);
    e.EmojiIndex = 2;
    s._Answers = {e};
    Start(s);
    ASSERT_TRUE(world->RunUntil([&] { return Bot().isAnswer; }, 10));
    // The field logs a bot's emoji when the seat is neither removed nor at its error limit; skill
    // 5 against difficulty 3 answers right, which keeps the bot clear of the limit.
    EXPECT_TRUE(field().Called("PlayEmoji " + bot + " 2"));
}

TEST_F(BotTest, RoomBotsFallBackToTheFirstStrategyAndGetTheirAvatars) {
    Strategy s;
    Start(s);
    std::vector<std::pair<int, std::string>> avatars;
    quiz::QuizHooks hooks;
    hooks.botAvatar = [&](const std::string&, int index, const std::string& frame) { avatars.emplace_back(index, frame); };
    hooks.actualOfferFrame = [] { return std::string("Frame_Helloween"); };
    Quiz().SetHooks(hooks);
    // Removes the bot that Start seated, so that the four room bots take seats 1 to 4.
    field().Clear();
    field().SetUsers(kLocal);
    // 5 and 3 are picks inside the set; 99 lies beyond it and "x" is no number, and both of these
    // must end at strategy 0.
    const auto strategies = SnapshotOf("botStrategies", nlohmann::json::array({5, 99, "x", 3}));
    const auto faces = SnapshotOf("botAvatars", nlohmann::json::array({4, 7, 1, 2}));
    Bots().SetBots(strategies, faces);
    ASSERT_EQ(Bots().currentBots.size(), 4u);
    const auto& set = Bots().bots->_strategy;
    ASSERT_GT(set.size(), 5u);
    EXPECT_EQ(Bots().currentBots[0]._BotStrategy.Frame, set[5].Frame);
    EXPECT_EQ(Bots().currentBots[1]._BotStrategy.MaxFiftyFifty, set[0].MaxFiftyFifty);
    EXPECT_EQ(Bots().currentBots[1]._BotStrategy._Answers.size(), set[0]._Answers.size());
    EXPECT_EQ(Bots().currentBots[2]._BotStrategy.EmojiPack, set[0].EmojiPack);
    ASSERT_EQ(avatars.size(), 4u);
    EXPECT_EQ(avatars[0].first, 4);
    EXPECT_EQ(avatars[3].first, 2);
    // A framed strategy wears the king-offer frame; an unframed one none.
    EXPECT_EQ(avatars[0].second, set[5].Frame.empty() ? "" : "Frame_Helloween");
    EXPECT_EQ(avatars[1].second, set[0].Frame.empty() ? "" : "Frame_Helloween");
    for (std::size_t i = 1; i < 5; ++i) EXPECT_TRUE(Bots().IsBot(field().seats[i].ID));
    Bots().Clear();
    // The seat still holds its ID; it is the controller that no longer knows it.
    EXPECT_FALSE(Bots().IsBot(field().seats[1].ID));
}

TEST_F(BotTest, OfflineBotsTakeTheOverridesOfTheMatchAndStopAtAMissingOne) {
    Strategy s;
    Start(s, 0);
    field().Clear();
    field().SetUsers(kLocal);
    Bots().CreateBots();
    ASSERT_EQ(Bots().currentBots.size(), 4u);
    for (const auto& b : Bots().currentBots) {
        EXPECT_TRUE(b._BotStrategy.isTutorial());
        EXPECT_EQ(b._BotStrategy._Answers.size(), b._BotStrategy._TutorialAnswer.at(0)._Answers.size());
    }
    // The set has five matches of overrides: a sixth logs and creates none.
    LogCapture log;
    // The counter starts at 0, so 5 is the sixth match. The bots are cleared first, so that an
    // empty list afterwards shows that none were created.
    Bots().Clear();
    QuizWorld::SetMatchCounter(5);
    Bots().CreateBots();
    EXPECT_TRUE(Bots().currentBots.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Log, "CreateBots= "));
}

TEST(BotIdTest, IdsAreGuidsFollowedByTheBotSuffix) {
    engine::Random::Seed(3);
    const std::string a = quiz::BotController::NewBotId();
    const std::string b = quiz::BotController::NewBotId();
    EXPECT_NE(a, b);
    // The 36 characters of the GUID and the 5 of the suffix make 41.
    ASSERT_EQ(a.size(), 41u);
    EXPECT_EQ(a.substr(36), "_ bot");
    for (const std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[dash], '-') << a;
    // The version digit of a GUID sits at index 14; 4 marks a random one.
    EXPECT_EQ(a[14], '4');
}

}  // namespace
}  // namespace quiz_test
