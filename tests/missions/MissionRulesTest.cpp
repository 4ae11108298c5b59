// The counting rules of the four mission kinds, as tables of cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "missions/CollectMissions.h"
#include "missions/CorrectQuestionMission.h"
#include "missions/QuizMissions.h"
#include "missions/UseBonusMission.h"

namespace {

using namespace missions;
using persistence::QuizCompleteData;

// Fields not set here keep their defaults, so a case differs by the result and the mistakes alone.
QuizCompleteData Record(bool won, int wrong = 0) {
    QuizCompleteData d;
    d.isWin = won;
    d.WrongAnswer = wrong;
    return d;
}

// mission is the sub-kind being tested and message the sub-kind the update carries; they differ in
// the row that must be ignored. current is the progress before the update and expected the
// progress after it.
struct CollectCase {
    std::string name;
    CollectType mission;
    CollectType message;
    bool won;
    int count;
    int current;
    int expected;
};

// The running kinds add to the progress: a win with 120 coins takes 30 to 150. The one-game kinds
// replace it, even downwards: 300 coins take 450 to 300. Coins need a win in both forms, and a
// lost match sets the one-game figure to 0. Stars count whether the match was won or lost.
TEST(MissionRules, Collect) {
    const std::vector<CollectCase> cases = {
        {"coins of a win add", CollectType::Coins, CollectType::Coins, true, 120, 30, 150},
        {"coins of a loss do not count", CollectType::Coins, CollectType::Coins, false, 120, 30, 30},
        {"stars add won or lost", CollectType::Stars, CollectType::Stars, false, 14, 6, 20},
        {"one-game coins: a win sets", CollectType::CoinsOneGame, CollectType::CoinsOneGame, true, 300, 450, 300},
        {"one-game coins: a loss sets 0", CollectType::CoinsOneGame, CollectType::CoinsOneGame, false, 300, 300, 0},
        {"one-game stars set, lost too", CollectType::StarsOneGame, CollectType::StarsOneGame, false, 9, 20, 9},
        {"another sub-kind is ignored", CollectType::Stars, CollectType::Coins, true, 100, 5, 5},
    };
    for (const CollectCase& c : cases) {
        const UpdateCollect m(c.mission == c.message ? c.message : c.message, Record(c.won), c.count);
        // The target of 500 lies above all expected values, so no row touches the question of
        // progress beyond the target.
        EXPECT_EQ(CollectMissions::Rule(c.mission, m, c.current, {500, 0}), c.expected) << c.name;
    }
}

// The update brings both a match record and a count, and which of them matters depends on the
// mission. targets holds the goal first; for the comeback mission the second value is the number
// of mistakes that must come before answers count.
struct CorrectCase {
    std::string name;
    CorrectType mission;
    CorrectType message;
    QuizCompleteData record;
    int count;
    int current;
    std::vector<int> targets;
    int expected;
};

// Starts from a default record and lets the lambda change it, so a row names just the fields its
// rule depends on. The parameter is auto, so each lambda can be passed as it is.
QuizCompleteData With(auto change) {
    QuizCompleteData d;
    change(d);
    return d;
}

// Three behaviours are mixed in this table. None, Five and QuickAnswer add to the progress.
// QuestionsCount, Victory_questions and the once mission replace it, so an unmet condition can
// give 0. The comeback and fast missions add within a match and start over at the next one. For a
// comeback with {4, 2}, 1 mistake leaves the progress at 0, while 2 mistakes turn 1 into 2.
TEST(MissionRules, CorrectAnswers) {
    // For the comeback and fast rows this default record stands for the match start, with Cache at
    // 0. Their rows for later answers set Cache to 1, which keeps the rule from starting over.
    const auto none = QuizCompleteData{};
    const std::vector<CorrectCase> cases = {
        {"None counts a difficulty-3 answer", CorrectType::None, CorrectType::three, none, 1, 4, {50, 0}, 5},
        {"None ignores the end-of-match figures", CorrectType::None, CorrectType::QuestionsCount, none, 9, 4, {50, 0}, 4},
        {"Five ignores a difficulty-3 answer", CorrectType::Five, CorrectType::three, none, 1, 2, {5, 0}, 2},
        {"Five counts its own", CorrectType::Five, CorrectType::Five, none, 1, 2, {5, 0}, 3},
        {"QuestionsCount sets the question reached", CorrectType::QuestionsCount, CorrectType::QuestionsCount,
         With([](auto& d) { d.currentQuestion = 7; }), 0, 9, {10, 0}, 7},
        {"Victory_questions: a win sets the correct answers", CorrectType::Victory_questions,
         CorrectType::Victory_questions, With([](auto& d) { d.isWin = true; d.correctAnswer = 6; }), 6, 2, {8, 0}, 6},
        {"Victory_questions: a loss sets 0", CorrectType::Victory_questions, CorrectType::Victory_questions,
         With([](auto& d) { d.correctAnswer = 6; }), 6, 2, {8, 0}, 0},
        {"difficulty5_once sets the count", CorrectType::answersCorrect_difficulty5_once,
         CorrectType::answersCorrect_difficulty5_once, With([](auto& d) { d.CorrectFiveDifficulty = 2; }), 2, 1, {3, 0}, 2},
        {"difficulty5_once without any sets 0", CorrectType::answersCorrect_difficulty5_once,
         CorrectType::answersCorrect_difficulty5_once, none, 0, 1, {3, 0}, 0},
        {"comeback: before the mistakes, the match start sets 0", CorrectType::answersCorrect_comeback,
         CorrectType::answersCorrect_comeback, none, 0, 3, {4, 2}, 0},
        {"comeback: one mistake short, a later answer is not counted", CorrectType::answersCorrect_comeback,
         CorrectType::answersCorrect_comeback, With([](auto& d) { d.WrongAnswer = 1; d.Cache = 1; }), 1, 0, {4, 2}, 0},
        {"comeback: after the mistakes each answer counts", CorrectType::answersCorrect_comeback,
         CorrectType::answersCorrect_comeback, With([](auto& d) { d.WrongAnswer = 2; d.Cache = 1; }), 1, 1, {4, 2}, 2},
        {"comeback with second value 0 keeps progress at the start", CorrectType::answersCorrect_comeback,
         CorrectType::answersCorrect_comeback, none, 0, 3, {4, 0}, 3},
        {"fast: the match start sets 0", CorrectType::answersCorrect_fast, CorrectType::answersCorrect_fast, none, 0,
         2, {3, 0}, 0},
        {"fast: first to answer adds", CorrectType::answersCorrect_fast, CorrectType::answersCorrect_fast,
         With([](auto& d) { d.IsAnwerForMissions = true; d.Cache = 1; }), 1, 2, {3, 0}, 3},
        {"fast: not first after a correct answer keeps progress", CorrectType::answersCorrect_fast,
         CorrectType::answersCorrect_fast, With([](auto& d) { d.Cache = 1; }), 1, 2, {3, 0}, 2},
        {"QuickAnswer adds when first", CorrectType::QuickAnswer, CorrectType::QuickAnswer,
         With([](auto& d) { d.IsAnwerForMissions = true; }), 1, 7, {20, 0}, 8},
        {"QuickAnswer not first keeps", CorrectType::QuickAnswer, CorrectType::QuickAnswer, none, 1, 7, {20, 0}, 7},
    };
    for (const CorrectCase& c : cases) {
        // The update is built from the message sub-kind and the rule is asked with the mission's
        // own. None needs this split: it accepts a message of kind three but ignores
        // QuestionsCount.
        const UpdateCorrect m(c.message, c.record, c.count);
        EXPECT_EQ(CorrectQuestionMission::Rule(c.mission, m, c.current, c.targets), c.expected) << c.name;
    }
}

// There is no message field because the table sends each mission its own sub-kind; the mismatch is
// checked after the loop. wrong goes into the record, and the second target is the number of
// mistakes that quizVictory_mistakes asks for.
struct QuizCase {
    std::string name;
    QuizStatus mission;
    bool won;
    int wrong;
    int count;
    int current;
    std::vector<int> targets;
    int expected;
};

// Complete and Win add to the progress. Winning_streak takes the count as the new length, so a
// count of 2 turns 1 into 2 and a loss gives 0. The clear and mistakes kinds end at 1 or 0 for the
// match just played: with {1, 3}, a win with 3 mistakes gives 1 and a win with 2 gives 0.
TEST(MissionRules, MatchResults) {
    const std::vector<QuizCase> cases = {
        {"Complete adds 1 lost too", QuizStatus::Complete, false, 0, 1, 2, {5, 0}, 3},
        {"Win adds on a win", QuizStatus::Win, true, 0, 1, 2, {5, 0}, 3},
        {"Win ignores a loss", QuizStatus::Win, false, 0, 1, 2, {5, 0}, 2},
        {"streak sets its length", QuizStatus::Winning_streak, true, 0, 2, 1, {3, 0}, 2},
        {"streak: a loss sets 0", QuizStatus::Winning_streak, false, 0, 0, 2, {3, 0}, 0},
        {"clear: a win without mistakes", QuizStatus::quizVictory_clear, true, 0, 1, 0, {1, 0}, 1},
        {"clear: a win with a mistake sets 0", QuizStatus::quizVictory_clear, true, 1, 1, 0, {1, 0}, 0},
        {"mistakes: a win with 3 of 3", QuizStatus::quizVictory_mistakes, true, 3, 3, 0, {1, 3}, 1},
        {"mistakes: a win with 2 of 3 sets 0", QuizStatus::quizVictory_mistakes, true, 2, 2, 0, {1, 3}, 0},
        {"mistakes: a loss sets 0", QuizStatus::quizVictory_mistakes, false, 3, 3, 0, {1, 3}, 0},
    };
    for (const QuizCase& c : cases) {
        const UpdateQuiz m(c.mission, Record(c.won, c.wrong), c.count);
        EXPECT_EQ(QuizMissions::Rule(c.mission, m, c.current, c.targets), c.expected) << c.name;
    }
    // Complete would count a won match, so a result of 3 here would mean that the sub-kind was not
    // compared.
    const UpdateQuiz other(QuizStatus::Win, Record(true), 1);
    EXPECT_EQ(QuizMissions::Rule(QuizStatus::Complete, other, 2, {5, 0}), 2) << "another sub-kind is ignored";
}

// record is optional because using a fifty-fifty or an immunity is reported without a match
// record, while the ticket, Energy and All rows are judged from one.
struct BonusCase {
    std::string name;
    MissionsBonus mission;
    std::optional<QuizCompleteData> record;
    int current;
    int expected;
};

// Ticket looks at the energy bonus alone, and Energy needs a win as well, which is why the same
// ticket record gives 2 from 1 in one row and stays at 0 in the other.
TEST(MissionRules, BonusUse) {
    const auto ticket = With([](auto& d) { d.isHasEnergyBonus = true; });
    const auto ticketWin = With([](auto& d) { d.isHasEnergyBonus = true; d.isWin = true; });
    // isWin stays unset, so the All row shows that no win is needed. UseFiftyFifty is 2, yet the
    // progress rises by 1: the match counts once, not once for each use.
    const auto all = With([](auto& d) {
        d.isHasEnergyBonus = true;
        d.isHasExtra = true;
        d.UseImmunity = 1;
        d.UseFiftyFifty = 2;
    });
    // A copy with one field changed, so the drop from 1 to 0 rests on the fifty-fifty alone.
    auto noFifty = all;
    noFifty.UseFiftyFifty = 0;
    const std::vector<BonusCase> cases = {
        {"ticket match adds", MissionsBonus::Ticket, ticket, 1, 2},
        {"match without ticket", MissionsBonus::Ticket, QuizCompleteData{}, 1, 1},
        {"fifty-fifty use adds", MissionsBonus::FiftyFifty, std::nullopt, 1, 2},
        {"immunity use adds", MissionsBonus::Immunity, std::nullopt, 0, 1},
        {"ticket and a win", MissionsBonus::Energy, ticketWin, 0, 1},
        {"ticket without a win", MissionsBonus::Energy, ticket, 0, 0},
        {"all four bonuses", MissionsBonus::All, all, 0, 1},
        {"all but fifty-fifty", MissionsBonus::All, noFifty, 0, 0},
    };
    for (const BonusCase& c : cases) {
        const UpdateUseBonuses m(c.mission, c.record, 1);
        EXPECT_EQ(UseBonusMission::Rule(c.mission, m, c.current, {10, 0}), c.expected) << c.name;
    }
}

}  // namespace
