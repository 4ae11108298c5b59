// The offline bot set as a player meets it: many offline matches per match
// counter with a fixed random source, for a player who answers every
// question right and one who is right 70 % of the time. The first match is
// won by a player who never errs; the fifth is a contest. The table this
// prints is the one in docs/bots.md.
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "QuizTestSupport.h"
#include "quiz/NonFireBaseMode.h"

namespace quiz_test {
namespace {

struct Outcome {
    int wins = 0;
    int matches = 0;
    double endQuestionSum = 0;  // the question on screen when the match ended
    double Rate() const { return matches == 0 ? 0.0 : static_cast<double>(wins) / matches; }
    double MeanEnd() const { return matches == 0 ? 0.0 : endQuestionSum / matches; }
};

// `runs` offline matches with counter `match` for a player right with
// probability `skill`, answering at one time 3 to 9 s into the questions of
// each match.
Outcome Play(int match, double skill, int runs, unsigned seed) {
    QuizWorld world("tuning-" + std::to_string(match) + "-" + std::to_string(static_cast<int>(skill * 100)), 0.25);
    QuizWorld::SetMatchCounter(match);
    engine::Random::Seed(seed);
    std::mt19937 player(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto& field = *world.field;
    field.playerRight = [&](int) { return unit(player) < skill; };
    Outcome outcome;
    for (int run = 0; run < runs; ++run) {
        field.answerDelay = 3.0 + 6.0 * unit(player);
        world.StartOfflineMatch();
        const bool ended = world.RunUntil([&] { return field.result.has_value(); }, 14 * 20 + 60);
        EXPECT_TRUE(ended) << "match " << match << " run " << run << " did not end";
        ++outcome.matches;
        outcome.wins += field.result.value_or(false) ? 1 : 0;
        outcome.endQuestionSum += field.CurrentQuestion + 1;
        // The next run plays the same match again (the counter is not advanced).
        QuizWorld::Quiz().Clear();
        field.Clear();
    }
    return outcome;
}

TEST(BotTuningTest, FirstMatchIsWonByAPerfectPlayerAndTheFifthIsAContest) {
    constexpr int Runs = 60;
    Outcome perfect[5], seventy[5];
    std::printf("match | perfect player: wins, mean end question | 70%% player: wins, mean end question\n");
    for (int m = 0; m < 5; ++m) {
        perfect[m] = Play(m, 1.0, Runs, 100 + static_cast<unsigned>(m));
        seventy[m] = Play(m, 0.7, Runs, 200 + static_cast<unsigned>(m));
        std::printf("%d | %.0f %%, %.1f | %.0f %%, %.1f\n", m + 1, 100 * perfect[m].Rate(), perfect[m].MeanEnd(),
                    100 * seventy[m].Rate(), seventy[m].MeanEnd());
    }
    EXPECT_EQ(perfect[0].wins, Runs) << "a player who never errs wins the first match";
    for (int m = 0; m < 5; ++m) EXPECT_EQ(perfect[m].wins, Runs) << "the offline bots are beatable: match " << m + 1;
    EXPECT_GT(perfect[4].MeanEnd(), perfect[0].MeanEnd() + 3) << "the fifth match lasts longer";
    EXPECT_GT(seventy[0].Rate(), 0.5);
    EXPECT_LT(seventy[4].Rate(), seventy[0].Rate()) << "the fifth match is harder than the first";
    EXPECT_GT(seventy[4].Rate(), 0.0) << "a 70 % player can still win the fifth";
}

// `runs` online-style matches: four bots of strategies drawn from the online
// set, `questions` questions with the online pool's spread of difficulties
// (about 20/25/25/20/10 % for 1..5), a player right with probability `skill`.
Outcome PlayOnline(double skill, int runs, int questions, unsigned seed) {
    QuizWorld world("tuning-online-" + std::to_string(static_cast<int>(skill * 100)), 0.25);
    QuizWorld::SetMatchCounter(5);
    engine::Random::Seed(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::discrete_distribution<int> difficulty({20, 25, 25, 20, 10});
    auto& field = *world.field;
    auto& quiz = QuizWorld::Quiz();
    field.playerRight = [&](int) { return unit(rng) < skill; };
    const int strategies = static_cast<int>(QuizWorld::Bots().bots->_strategy.size());
    Outcome outcome;
    for (int run = 0; run < runs; ++run) {
        field.answerDelay = 3.0 + 6.0 * unit(rng);
        quiz.Clear();
        field.Clear();
        // The match model with the offline mode's recording of local answers
        // stands in for the room here; the bots are the room's.
        quiz.CurrentMode = std::make_unique<quiz::NonFireBaseMode>();
        for (int i = 0; i < questions; ++i) {
            auto q = quiz::QuestionParse::PlaceholderQuestion();
            q.DifficultyActive = 1 + difficulty(rng);
            field.AddQuestion(i, q);
        }
        nlohmann::json picks = nlohmann::json::array(), faces = nlohmann::json::array();
        for (int b = 0; b < 4; ++b) {
            picks.push_back(static_cast<int>(unit(rng) * strategies) % strategies);
            faces.push_back(b);
        }
        field.SetUsers(kLocal);
        QuizWorld::Bots().SetBots(SnapshotOf("botStrategies", picks), SnapshotOf("botAvatars", faces));
        quiz.SetStartTimer(quiz.GetSetverTimer() + 2);
        QuizWorld::Bots().InitializedExtraTry();
        field.CreateQuestion();
        const bool ended = world.RunUntil([&] { return field.result.has_value(); }, questions * 20.0 + 60);
        EXPECT_TRUE(ended);
        ++outcome.matches;
        outcome.wins += field.result.value_or(false) ? 1 : 0;
        outcome.endQuestionSum += field.CurrentQuestion + 1;
    }
    return outcome;
}

TEST(BotTuningTest, OnlineBotsAgainstAPerfectAndASeventyPercentPlayer) {
    constexpr int Runs = 60, Questions = 40;
    const Outcome perfect = PlayOnline(1.0, Runs, Questions, 300);
    const Outcome seventy = PlayOnline(0.7, Runs, Questions, 301);
    std::printf("online, %d questions | perfect player: %.0f %%, %.1f | 70%% player: %.0f %%, %.1f\n", Questions,
                100 * perfect.Rate(), perfect.MeanEnd(), 100 * seventy.Rate(), seventy.MeanEnd());
    EXPECT_GT(perfect.Rate(), 0.6) << "a player who never errs beats the online bots most of the time";
    EXPECT_GT(seventy.Rate(), 0.05);
    EXPECT_LT(seventy.Rate(), perfect.Rate());
}

}  // namespace
}  // namespace quiz_test
