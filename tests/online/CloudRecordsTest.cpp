// The records of the cloud tree: each one written and read back in its
// stored form (numbers as doubles, lists as index-keyed objects, server
// times filled in), and the malformed forms that are refused.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/client/DataSnapshot.h"
#include "cloud/common/Node.h"
#include "cloud/common/ServerValues.h"
#include "online/AnswerMessage.h"
#include "online/FireBaseCore.h"
#include "online/PlayerEntry.h"
#include "online/PublicInfo.h"
#include "online/QuestionRecord.h"
#include "online/RecordJson.h"
#include "online/RoomRecord.h"
#include "online/TimestampRecord.h"

namespace {

using nlohmann::json;
using online::RecordError;

// Checks how records turn into JSON and back by imitating the database in memory; no service is
// contacted. A record's JSON goes through Stored(), which fills in server times and normalises the
// tree, and the reader under test then parses the result. Card() and Question() build valid
// records that compare equal when built from the same arguments, so a round trip needs no
// separately kept expectation. The larger tests are tables of named cases run by one loop. This
// constant is the server time that Stored() writes and the round trips expect back.
constexpr std::int64_t kServerNow = 1'772'359'207'123;

// What the database keeps of a written value: placeholders filled, the
// tree normalised (arrays become index-keyed objects, numbers doubles).
cloud::client::DataSnapshot Stored(const json& written) {
    // Works on a copy, because the placeholders are replaced in place.
    json resolved = written;
    // Replace every server-time placeholder by the server's clock.
    std::function<void(json&)> fill = [&](json& v) {
        // Compares the whole value, so an object with .sv and a second key is not taken for a
        // placeholder. The return matters: v is a plain number from here on and has no children to
        // visit.
        if (v == json{{".sv", "timestamp"}}) {
            v = kServerNow;
            return;
        }
        // Objects and arrays are walked to any depth; scalars end the recursion. This reaches a
        // created time nested inside a player's message inside a room.
        if (v.is_structured())
            for (auto& child : v) fill(child);
    };
    fill(resolved);
    std::string error;
    auto node = cloud::Node::fromJson(resolved, cloud::TreeLimits{}, 0, &error);
    EXPECT_TRUE(node.has_value()) << error;
    // EXPECT_TRUE does not leave the function, so a refused tree still needs a value to return: an
    // empty node, which the caller then reads in place of the record.
    return cloud::client::DataSnapshot("record", node ? *node : cloud::Node{});
}

// The frame is the one field that varies, so it serves as a marker: the room case passes the
// player's uid here to tell the seats apart.
online::PublicInfo Card(std::string frame) {
    online::PublicInfo info;
    info.fb_id = "1234";
    info.extra_try = true;
    info.Frame = std::move(frame);
    info.useTicket = false;
    info.user_photo = "1234/picture";
    info.avatar_index = 3;
    return info;
}

// Answer b is the only one flagged 1. The refusal cases start from this valid shape and break one
// rule at a time.
online::QuestionRecord Question(std::string title, int hard) {
    online::QuestionRecord q;
    q.title = std::move(title);
    q.hard_level = hard;
    q.tags = {"Picture", "Geo"};
    q.answers = {{{"a", 0}, {"b", 1}, {"c", 0}, {"d", 0}}};
    return q;
}

TEST(CloudRecordsTest, RecordsSurviveTheStoredForm) {
    struct Case {
        const char* name;
        // Each case carries its own assertions, since the record types differ and share no common
        // reader here.
        std::function<void()> roundTrip;
    };
    const Case cases[] = {
        {"public card",
         [] { EXPECT_EQ(online::PublicInfo::FromJson(Stored(Card("gold").ToJson()).Value()), Card("gold")); }},
        {"clock probe",
         [] {
             // Only 77 is supplied by the writer; created leaves as a placeholder and must come
             // back as the server's time, not the writer's.
             const auto read = online::TimestampRecord::FromJson(Stored(online::TimestampRecord::WriteForm(77)).Value());
             EXPECT_EQ(read.date, 77);
             EXPECT_EQ(read.created, kServerNow);
         }},
        {"answer messages",
         [] {
             for (auto message : {online::AnswerMessage::Answer(true, 4), online::AnswerMessage::Immunity(2),
                                  online::AnswerMessage::Emoji(1), online::AnswerMessage::FiftyFifty()}) {
                 auto read = online::AnswerMessage::FromJson(Stored(message.ToJson()).Value());
                 EXPECT_EQ(read.created, kServerNow);
                 // The local message has no server time, so the field is checked by itself and
                 // then cleared; otherwise the comparison of the whole record would fail on it.
                 read.created = 0;
                 EXPECT_EQ(read, message);
             }
         }},
        {"question with its four answers",
         [] { EXPECT_EQ(online::QuestionRecord::FromJson(Stored(Question("Where?", 4).ToJson()).Value()), Question("Where?", 4)); }},
        {"player entry with its latest message",
         [] {
             online::PlayerEntry entry;
             entry.public_info = Card("");
             entry.status = "play";
             entry.latest = online::PlayerEntry::LatestMessage{3, online::AnswerMessage::Answer(false, 7)};
             auto read = online::PlayerEntry::FromJson(Stored(entry.ToJson()).Value());
             // Guards the dereferences below. ASSERT_TRUE returns from this lambda only, so the
             // remaining cases of the table still run.
             ASSERT_TRUE(read.latest);
             EXPECT_EQ(read.latest->message.created, kServerNow);
             read.latest->message.created = 0;
             EXPECT_EQ(read, entry);
         }},
        {"room: seats and questions in key order",
         [] {
             online::RoomRecord room;
             room.start = kServerNow;
             // Added in reverse key order on purpose: the result shows whether the order comes
             // from the keys or from the order of writing.
             for (const char* uid : {"b-player", "a-player"}) {
                 online::PlayerEntry seat;
                 seat.public_info = Card(uid);
                 seat.status = "play";
                 room.players.emplace_back(uid, seat);
             }
             room.botStrategies = {2, 0, 5};
             room.botAvatars = {10, 11, 12};
             // The indices have a gap and reach two digits. Sorted as text, 10 would come before
             // 2; the expected order is numeric: 0, 1, 2, 9, 10. The difficulty 1 + i % 5 stays
             // within 1 to 5, for example 5 for index 9 and 1 for index 10.
             for (int i : {0, 1, 2, 9, 10}) room.questions.emplace_back(i, Question("q" + std::to_string(i), 1 + i % 5));
             const auto read = online::RoomRecord::FromSnapshot(Stored(room.ToJson()));
             // The database orders the seats by key: a-player first.
             std::swap(room.players[0], room.players[1]);
             EXPECT_EQ(read, room);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.roundTrip();
    }
}

TEST(CloudRecordsTest, MalformedRecordsAreRefused) {
    const json good = Question("Q", 2).ToJson();
    // Copies the good record for each call, so one case's damage never reaches the next.
    auto with = [&](const char* key, json value) {
        json q = good;
        q[key] = std::move(value);
        return q;
    };
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"question with three answers", [&] { online::QuestionRecord::FromJson(with("answers", json::array({good["answers"][0], good["answers"][1], good["answers"][2]}))); }},
        {"question with two correct answers",
         [&] {
             json q = good;
             // Answer a becomes correct next to b, giving two flags of 1 where one is required.
             q["answers"][0]["true_answer"] = 1;
             online::QuestionRecord::FromJson(q);
         }},
        {"difficulty that is no number", [&] { online::QuestionRecord::FromJson(with("hard_level", "hard")); }},
        {"difficulty with a fraction", [&] { online::QuestionRecord::FromJson(with("hard_level", 2.5)); }},
        {"answers list with a gap", [&] { online::QuestionRecord::FromJson(with("answers", json{{"0", good["answers"][0]}, {"5", good["answers"][1]}})); }},
        {"card with a numeric frame", [] { json c = Card("x").ToJson(); c["Frame"] = 3; online::PublicInfo::FromJson(c); }},
        {"card without avatar", [] { json c = Card("x").ToJson(); c.erase("avatar_index"); online::PublicInfo::FromJson(c); }},
        {"message of no known kind", [] { online::AnswerMessage::FromJson(json{{"created", 1}, {"smile", 1}}); }},
        {"answer without its question index", [] { online::AnswerMessage::FromJson(json{{"created", 1}, {"question", true}}); }},
        {"two messages at once",
         [] {
             json entry = {{"public_info", Card("x").ToJson()},
                           {"Answers", {{"1000", online::AnswerMessage::Emoji(0).ToJson()}, {"1001", online::AnswerMessage::Emoji(1).ToJson()}}}};
             online::PlayerEntry::FromJson(entry);
         }},
        {"message key below 1000",
         [] { online::PlayerEntry::FromJson({{"public_info", Card("x").ToJson()}, {"Answers", {{"999", {{"created", 1}, {"emoji", 0}}}}}}); }},
        {"room with fewer avatars than bots",
         [] { online::RoomRecord::FromSnapshot(Stored({{"start", 1}, {"botStrategies", {1, 2}}, {"botAvatars", {1}}})); }},
        {"probe without server time", [] { online::TimestampRecord::FromJson(json{{"date", 5}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader runs only here, inside the macro. An exception of another type, such as one
        // thrown by the JSON library itself, fails the case as surely as no exception does.
        EXPECT_THROW(c.read(), RecordError);
    }
}

TEST(CloudRecordsTest, QuestionDifficultyMayBeDecimalText) {
    json q = Question("Q", 2).ToJson();
    // Text is accepted when it spells a whole number: "5" reads as 5, while "hard" is refused in
    // the table above.
    q["hard_level"] = "5";
    EXPECT_EQ(online::QuestionRecord::FromJson(q).hard_level, 5);
    EXPECT_TRUE(online::QuestionRecord::FromJson(q).IsPicture());
}

TEST(CloudRecordsTest, TheFourthMessageOfARoomGoesUnderKey1003) {
    EXPECT_EQ(online::AnswerMessage::KeyFor(0), "1000");
    // Message numbers count from 0, so the fourth message is number 3 and its key is 1000 + 3.
    const json node = online::AnswerMessage::Emoji(2).AnswersNode(3);
    ASSERT_EQ(node.size(), 1u);
    EXPECT_TRUE(node.contains("1003"));
}

// Unlike the records above, a bad child raises no error here: the rewards read before it are kept
// and the rest is dropped. With 1 good, 2 holding text and 4 good, only 1 is returned, although 4
// is valid by itself. Kind 11 is accepted and 12 is not, which marks the upper end.
TEST(CloudRecordsTest, AdminRewardsStopAtTheFirstChildThatIsNoReward) {
    struct Case {
        const char* name;
        json rewards;
        std::vector<std::pair<int, int>> read;  // kind, quantity
    };
    const Case cases[] = {
        {"all good", {{"3", 100}, {"9", 2}, {"11", 5}}, {{3, 100}, {9, 2}, {11, 5}}},
        {"a key that is no number", {{"3", 100}, {"9", 2}, {"coins", 5}}, {{3, 100}, {9, 2}}},
        {"a quantity that is text", {{"1", 1}, {"2", "many"}, {"4", 4}}, {{1, 1}}},
        {"a kind beyond the catalogue", {{"1", 1}, {"12", 3}}, {{1, 1}}},
        {"a fractional quantity first", {{"0", 1.5}, {"4", 4}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewards are flattened to pairs of ints so that the table can state the expected kinds as
        // plain numbers.
        std::vector<std::pair<int, int>> read;
        for (const auto& r : online::FireBaseCore::ReadAdminRewards(Stored(c.rewards)))
            read.emplace_back(static_cast<int>(r.bonus), r.quantity);
        EXPECT_EQ(read, c.read);
    }
}

}  // namespace
