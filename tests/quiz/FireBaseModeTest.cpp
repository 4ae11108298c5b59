// The online mode's question building: records of the room become screen
// questions; the match can be shown from the fourth question; a record that
// cannot be read is skipped without touching the others.
#include <string>

#include <gtest/gtest.h>

#include "QuizTestSupport.h"
#include "online/FireBaseController.h"
#include "quiz/FireBaseMode.h"

namespace quiz_test {
namespace {

using nlohmann::json;

json Question(const std::string& title, json hardLevel, json marks, json tags = json::array({"geo"})) {
    json answers = json::array();
    for (int i = 0; i < 4; ++i) answers.push_back({{"text", title + "-" + std::to_string(i)}, {"true_answer", marks[i]}});
    return {{"title", title}, {"hard_level", hardLevel}, {"tags", tags}, {"answers", answers}};
}

class FireBaseModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name());
        field().Clear();
        quiz::QuizHooks hooks = QuizWorld::Quiz().Hooks();
        hooks.questionsReady = [this] { ++ready; };
        QuizWorld::Quiz().SetHooks(hooks);
    }
    void TearDown() override {
        QuizWorld::Quiz().SetHooks({});
        world.reset();
    }
    HeadlessField& field() { return *world->field; }
    std::optional<QuizWorld> world;
    quiz::FireBaseMode mode;
    int ready = 0;
};

TEST_F(FireBaseModeTest, TheFourthQuestionMakesTheMatchReady) {
    for (int i = 0; i < 3; ++i) mode.UpdateData(std::to_string(i), SnapshotOf(std::to_string(i), Question("q", 2, json{1, 0, 0, 0})));
    EXPECT_EQ(ready, 0);
    mode.UpdateData("3", SnapshotOf("3", Question("q", "3", json{0, "1", 0, 0}, json{"art", "Picture"})));
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(field().questions.size(), 4u);
    // Difficulty as decimal text and a mark as text are read.
    EXPECT_EQ(field().questions[3].DifficultyActive, 3);
    // The bank's id, the key its reports go under, when the record has one.
    json withId = Question("q", 1, json{1, 0, 0, 0});
    withId["id"] = "en_US-on-0042";
    mode.UpdateData("4", SnapshotOf("4", withId));
    EXPECT_EQ(field().questions[4].Id, "en_US-on-0042");
    EXPECT_EQ(field().questions[3].Id, "");
}

// A room read starts from blank opponent seats and no questions: the last
// room's opponents and questions do not carry over into the next room.
TEST_F(FireBaseModeTest, ARoomReadClearsTheLastRoomsOpponentsAndQuestions) {
    quiz::ConnectRoomHooks({});
    const online::RoomHooks& hooks = online::FireBaseController::Instance()->GetRoomHooks();
    ASSERT_TRUE(hooks.clearSeats && hooks.clearBotsAndQuestions && hooks.seatPlayer);
    hooks.seatPlayer("old-1");
    hooks.seatPlayer("old-2");
    for (int i = 0; i < 4; ++i) mode.UpdateData(std::to_string(i), SnapshotOf(std::to_string(i), Question("q", 2, json{1, 0, 0, 0})));
    ASSERT_EQ(field().questions.size(), 4u);

    hooks.clearSeats();
    hooks.seatPlayer("new-1");
    hooks.clearBotsAndQuestions();
    EXPECT_FALSE(field().HasKey("old-1"));
    EXPECT_FALSE(field().HasKey("old-2"));
    EXPECT_EQ(field().seats[1].ID, "new-1") << "the first opponent seat is free again";
    EXPECT_TRUE(field().questions.empty());
    online::FireBaseController::Instance()->SetRoomHooks({});
}

TEST_F(FireBaseModeTest, UnreadableRecordsAreSkipped) {
    struct Case {
        const char* what;
        std::string key;
        json record;
    };
    const Case cases[] = {
        {"key not a number", "x", Question("a", 1, json{1, 0, 0, 0})},
        {"hard_level not a number", "1", Question("b", "hard", json{1, 0, 0, 0})},
        {"three answers", "2", [] {
             json q = Question("c", 1, json{1, 0, 0, 0});
             q["answers"].erase(3);
             return q;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(quiz::FireBaseMode::AddQuestion(c.key, SnapshotOf(c.key, c.record)));
    }
    EXPECT_TRUE(field().questions.empty());
    EXPECT_TRUE(quiz::FireBaseMode::AddQuestion("5", SnapshotOf("5", Question("ok", 1, json{0, 0, 1, 0}))));
    EXPECT_EQ(field().questions.size(), 1u);
}

}  // namespace
}  // namespace quiz_test
