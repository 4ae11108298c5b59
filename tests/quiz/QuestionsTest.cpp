// Questions: the picture-description parser, answer shuffling, the
// placeholder question, and the offline mode's question selection.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuizTestSupport.h"
#include "engine/Random.h"
#include "persistence/Misc.h"
#include "platform/AnalyticsSink.h"
#include "quiz/NonFireBaseMode.h"
#include "quiz/QuestionParse.h"

namespace quiz_test {
namespace {

using quiz::QuestionParse;

// Checks question data from the parser alone up to a complete offline match. The QuestionParse
// tests call static functions on a list of four answers whose right one comes first, so a changed
// order shows in the position of the true flag. The OfflineMode tests each build a QuizWorld, set
// the saved counter and the hooks, and then start the mode, since the counter decides which
// questions and bot settings a match gets. What the mode loads is read back from the headless
// field and compared with the same resource files, read directly.
std::vector<QuestionParse::AnswerButton> FourAnswers() {
    return {{"right", true}, {"b", false}, {"c", false}, {"d", false}};
}

TEST(QuestionParseTest, PictureDescriptions) {
    struct Case {
        const char* name;
        const char* data;
        const char* imageId;
        const char* tagText;
        const char* color;
    };
    // Semicolons split entries and commas split a key from its value, so a caption can hold
    // neither: "text,a,b,c" yields "a". Blanks are dropped from keys but kept in values, which is
    // why " 12 " survives while "Tag ImageID" still matches.
    const Case cases[] = {
        {"all keys", "TagImageID,pic_giraffe;text,Which animal is this?;color,#FFFFFF", "pic_giraffe",
         "Which animal is this?", "#FFFFFF"},
        {"blanks around the id are kept", "TagImageID, 12 ;text,Caption", " 12 ", "Caption", ""},
        {"blank id falls back to imageIndex", "TagImageID,  ;imageIndex,7;text,x", "7", "x", ""},
        {"missing id falls back to imageIndex", "imageIndex,3", "3", "", ""},
        {"blanks in keys are removed", " Tag ImageID ,p1; te xt ,Hello", "p1", "Hello", ""},
        {"further pieces are ignored", "TagImageID,p2,extra;text,a,b,c", "p2", "a", ""},
        {"entries without a comma are ignored", "nonsense;TagImageID,p3;;", "p3", "", ""},
        {"line breaks become blanks", "TagImageID,p4;text,two\nlines", "p4", "two lines", ""},
        {"nothing to read", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "Picture" tag is what makes the last argument a description to parse; with an empty
        // tag the same syntax stays plain question text.
        const auto q = QuestionParse::CreateQuestion("Picture", 3, FourAnswers(), c.data);
        EXPECT_EQ(q.Tag, "Picture");
        EXPECT_EQ(q.ImageID, c.imageId);
        EXPECT_EQ(q.TagText, c.tagText);
        EXPECT_EQ(q.Color, c.color);
        // A picture's raw description must not reach the visible question text, even when nothing
        // could be read from it.
        EXPECT_EQ(q.ActivateQuestion, "");
        EXPECT_EQ(q.DifficultyActive, 3);
        EXPECT_EQ(q.AnswerButtons[0].text, "right") << "answers are not reordered here";
    }
}

TEST(QuestionParseTest, PlainQuestionKeepsItsText) {
    const auto q = QuestionParse::CreateQuestion("", 2, FourAnswers(), "TagImageID,p;text,not a picture");
    EXPECT_EQ(q.ActivateQuestion, "TagImageID,p;text,not a picture");
    EXPECT_EQ(q.Tag, "");
    EXPECT_EQ(q.ImageID, "");
}

TEST(QuestionParseTest, ARepeatedKeyLogsKeepsTheFirstValueAndLosesTheRest) {
    // The sink's event list is shared by the process and no QuizWorld clears it here, so events
    // left by another test could satisfy the check below.
    platform::AnalyticsSink::SetFileEnabled(false);
    platform::AnalyticsSink::Clear();
    LogCapture log;
    // The first entry is stored, the second repeats its key and ends the reading, so the third is
    // never reached and "text" comes back empty like any absent key.
    const auto entries = QuestionParse::GetParseData("TagImageID,first;TagImageID,second;text,lost");
    EXPECT_EQ(QuestionParse::GetParseResult(entries, "TagImageID"), "first");
    EXPECT_EQ(QuestionParse::GetParseResult(entries, "text"), "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "plimo :error question parse data"));
    bool reported = false;
    // Kind and text must match on the same event; other events in the list do no harm.
    for (const auto& e : platform::AnalyticsSink::Events())
        reported |= e.kind == "error" && e.name.find("plimo :error question parse data") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(QuestionParseTest, ShuffleKeepsTheAnswersAndMovesThem) {
    // A fixed seed makes the 200 shuffles below repeatable, so the check on positions cannot fail
    // now and then.
    engine::Random::Seed(5);
    std::vector<QuestionParse::AnswerButton> one{{"only", true}};
    QuestionParse::Shuffle(one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, "only");
    std::vector<QuestionParse::AnswerButton> none;
    // Shuffle returns the list and also reorders its argument in place; the loop below relies on
    // the latter and ignores the result.
    EXPECT_TRUE(QuestionParse::Shuffle(none).empty());
    // Collects distinct positions of the right answer. With an even shuffle each run misses a
    // given position with chance 3/4, so 200 runs practically reach all four.
    std::set<int> rightPositions;
    for (int run = 0; run < 200; ++run) {
        auto answers = FourAnswers();
        QuestionParse::Shuffle(answers);
        int trues = 0;
        std::multiset<std::string> texts;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            trues += answers[i].isTrue ? 1 : 0;
            texts.insert(answers[i].text);
            if (answers[i].isTrue) {
                rightPositions.insert(static_cast<int>(i));
                // The flag has to travel with its text; moving texts and flags separately would
                // keep the counts below correct yet mark a wrong answer as right.
                EXPECT_EQ(answers[i].text, "right");
            }
        }
        EXPECT_EQ(trues, 1);
        EXPECT_EQ(texts, (std::multiset<std::string>{"b", "c", "d", "right"}));
    }
    EXPECT_EQ(rightPositions.size(), 4u) << "the right answer lands on every button";
}

TEST(QuestionParseTest, PlaceholderQuestion) {
    engine::Random::Seed(9);
    for (int run = 0; run < 50; ++run) {
        const auto q = QuestionParse::PlaceholderQuestion();
        EXPECT_GE(q.DifficultyActive, 1);
        EXPECT_LE(q.DifficultyActive, 5);
        ASSERT_EQ(q.AnswerButtons.size(), 4u);
        int trues = 0;
        std::string right;
        for (const auto& a : q.AnswerButtons) {
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test.
            EXPECT_EQ(a.text.rfind("ответ ", 0), 0u) << a.text;
            if (a.isTrue) {
                ++trues;
                right = a.text;
            }
        }
        EXPECT_EQ(trues, 1);
        EXPECT_EQ(q.ActivateQuestion.rfind("вопрос №", 0), 0u);
        // The question text names its own solution: `right` is the whole answer text, including
        // its "ответ " prefix, and follows the marker directly.
        EXPECT_NE(q.ActivateQuestion.find(", правильный №" + right), std::string::npos) << q.ActivateQuestion;
    }
}

// Offline match n gets entries 14n .. 14n+13 of the file, in file order.
TEST(OfflineModeTest, MatchNGetsItsFourteenQuestions) {
    // Matches 0 to 4 are the offline ones, so 4 is the last block, entries 56 to 69, and the file
    // needs at least 70.
    for (const int n : {0, 2, 4}) {
        SCOPED_TRACE(n);
        QuizWorld world("offline-" + std::to_string(n));
        QuizWorld::SetMatchCounter(n);
        int ready = 0;
        quiz::QuizHooks hooks;
        hooks.questionsReady = [&] { ++ready; };
        QuizWorld::Quiz().SetHooks(hooks);
        QuizWorld::Quiz().Init();
        // Confirms that Init chose the offline mode from the counter before its data is examined.
        ASSERT_NE(dynamic_cast<quiz::NonFireBaseMode*>(QuizWorld::Quiz().CurrentMode.get()), nullptr);
        // The offline mode takes its questions from the file, so an empty snapshot is enough, and
        // they are ready on return without a frame being run.
        QuizWorld::Quiz().CurrentMode->UpdateData("", quiz::IMode::Snapshot());
        EXPECT_EQ(ready, 1);
        const auto file = persistence::Misc::GetNonFirebaseQuestion("en_US");
        ASSERT_EQ(world.field->questions.size(), 14u);
        for (int i = 0; i < 14; ++i) {
            // For n = 2 and i = 3 this is entry 31.
            const auto& record = file->Question[static_cast<std::size_t>(14 * n + i)];
            const auto& q = world.field->questions.at(i);
            EXPECT_EQ(q.DifficultyActive, record.difficulty);
            ASSERT_EQ(q.AnswerButtons.size(), 4u);
            // The file's first answer is the right one and is still in front here, so this stage
            // must not shuffle.
            EXPECT_EQ(q.AnswerButtons[0].text, record.answer1);
            EXPECT_TRUE(q.AnswerButtons[0].isTrue);
            EXPECT_FALSE(q.AnswerButtons[1].isTrue || q.AnswerButtons[2].isTrue || q.AnswerButtons[3].isTrue);
            // Records with usedata 1 hold a picture description, which is parsed into other
            // fields, so their raw text is not compared.
            if (record.usedata == 1) {
                EXPECT_EQ(q.Tag, "Picture");
                EXPECT_FALSE(q.ImageID.empty());
            } else {
                EXPECT_EQ(q.ActivateQuestion, record.question);
            }
        }
    }
}

TEST(OfflineModeTest, InitSeatsThePlayerAndFourBotsAndStartsInTwoSeconds) {
    QuizWorld world("offline-init");
    world.StartOfflineMatch();
    auto& field = *world.field;
    EXPECT_EQ(field.seats[0].ID, kLocal);
    EXPECT_EQ(field.emojiPacks.at(kLocal), "");
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_TRUE(QuizWorld::Bots().IsBot(field.seats[i].ID)) << i;
        // A bot's ID is 36 characters followed by the five of "_ bot", 41 in all.
        const std::string& id = field.seats[i].ID;
        EXPECT_EQ(id.substr(id.size() - 5), "_ bot");
        EXPECT_EQ(id.size(), 36u + 5u) << id;
    }
    // Starting the match steps no frame, so the clock still reads the moment at which the start
    // was set.
    EXPECT_DOUBLE_EQ(QuizWorld::Quiz().GetStartGame(), world.Now() + 2);
    EXPECT_TRUE(field.viewStartCard);
}

TEST(OfflineModeTest, BadgesComeFromTheSaveForThePlayerAndFromTheMatchsOverridesForTheBots) {
    struct Case {
        int match;
        bool extraTry, ticket;
    };
    for (const Case c : {Case{0, false, false}, Case{2, true, true}}) {
        SCOPED_TRACE(c.match);
        QuizWorld world("offline-badges-" + std::to_string(c.match));
        QuizWorld::SetMatchCounter(c.match);
        // The save must hold the badges before the match starts, because the player's seat is
        // filled from it then.
        if (c.extraTry) persistence::SaveController::SetExtraTry(600);
        if (c.ticket) persistence::SaveController::SetEnergyBonus();
        world.StartOfflineMatch();
        EXPECT_EQ(world.field->seats[0].extraTry, c.extraTry);
        const auto set = persistence::Misc::GetBotStrategyFive();
        for (std::size_t i = 0; i < 4; ++i) {
            // Seat 0 is the player, so strategy i belongs to seat i + 1; the second index is the
            // match number.
            const auto& overrides = set->_strategy[i]._TutorialAnswer.at(static_cast<std::size_t>(c.match));
            EXPECT_EQ(world.field->seats[i + 1].extraTry, overrides.HasExtray) << "seat " << i + 1;
            // Emoji packs are keyed by player ID, not by seat.
            EXPECT_EQ(world.field->emojiPacks.at(world.field->seats[i + 1].ID), overrides.EmojiPack);
        }
    }
}

TEST(OfflineModeTest, TheLocalAnswerGoesStraightIntoTheModelAndTheDuelingClub) {
    QuizWorld world("offline-answer");
    std::vector<bool> duel;
    quiz::QuizHooks hooks;
    hooks.duelCorrectAnswer = [&](bool right) { duel.push_back(right); };
    int resets = 0;
    hooks.resetCloudAnswer = [&] { ++resets; };
    // Hooks go in before the start, or the one resetCloudAnswer call made during it would be
    // missed.
    QuizWorld::Quiz().SetHooks(hooks);
    world.field->autoPlay = false;
    world.StartOfflineMatch();
    auto* mode = QuizWorld::Quiz().CurrentMode.get();
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(mode->IsAnswerPlayer());
    // The round begins 2 s after the start, so 3.5 s puts the answer 1.5 s into the first
    // question.
    world.Run(3.5);
    world.field->PlayerAnswers(false);
    // IsAnswerPlayer tells whether an answer was given, AnswerPlayer whether it was right; a wrong
    // answer separates the two.
    EXPECT_TRUE(mode->IsAnswerPlayer());
    EXPECT_FALSE(mode->AnswerPlayer());
    // Comparing the whole list also proves that the hook ran exactly once.
    EXPECT_EQ(duel, std::vector<bool>{false});
    const auto* r = QuizWorld::Quiz().SaveUsersAnswer().Find(kLocal)->Find(0);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->answer);
    EXPECT_TRUE(r->isAnswer);
    EXPECT_EQ(world.field->GetWrongByID(kLocal), 1);
}

TEST(OfflineModeTest, DisconectCountsTheMatchAndClearsTheModel) {
    QuizWorld world("offline-end");
    world.StartOfflineMatch();
    QuizWorld::Quiz().CurrentMode->Disconect(true);
    EXPECT_EQ(persistence::SaveController::GetQuizCounter(), 1);
    EXPECT_FALSE(QuizWorld::Quiz().IsStartQuiz());
    EXPECT_EQ(QuizWorld::Quiz().CurrentQuestionCount(), 0);
    EXPECT_TRUE(QuizWorld::Quiz().SaveUsersAnswer().Empty());
    // The win series outlives the match, so it must survive the clearing of the model that the
    // lines above check.
    EXPECT_EQ(QuizWorld::Quiz().winnerSeries, 1);
}

}  // namespace
}  // namespace quiz_test
