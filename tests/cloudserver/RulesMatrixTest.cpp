// The shipped access rules against the game's tree, through a real server:
// every location the game uses, for every kind of caller, read and write.
//
// Callers: A is the owner of Users/A and match/<lang>/A and is seated in
// room g1; B is another player, seated in g1 and g2; the service holds the
// service credential; nobody has no token (the server runs with
// require-auth off so the rules themselves see auth == null).
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "HttpProbe.h"
#include "RawClient.h"
#include "ServerFixture.h"

namespace {

using nlohmann::json;

enum class Who { A, B, Service, Nobody };

// Used only in failure messages. The switch has no default, so a compiler that checks enum
// switches can point out a caller added without a name; the return after it covers values outside
// the enum.
const char* name(Who who) {
    switch (who) {
        case Who::A: return "A";
        case Who::B: return "B";
        case Who::Service: return "service";
        case Who::Nobody: return "nobody";
    }
    return "?";
}

// {A} and {B} in paths and data stand for the two players' account ids.
std::string expand(std::string text, const std::string& a, const std::string& b) {
    // The braces are escaped because they are repetition marks in a regular expression. The
    // replacement is a format string in which a dollar sign is special, so the ids must not
    // contain one. The second pass also scans the id put in by the first.
    text = std::regex_replace(text, std::regex("\\{A\\}"), a);
    return std::regex_replace(text, std::regex("\\{B\\}"), b);
}

// The state that each row of the matrix starts from. Its details decide results: A has no seat in
// g2, g3 does not exist until a row creates it, and B has already filed a report on en_US-on-0001,
// so B's second report there must be refused while A's first one passes. The placeholders also
// stand in keys, so the text is expanded before it is parsed.
const char* kTree = R"({
  "Users": {
    "{A}": {"gameId": "g1", "public_info": {"avatar_index": 1}, "AdminRewards": {"3": 100, "4": 5}},
    "{B}": {"gameId": "g1"}
  },
  "match": {"en_US": {"{A}": 1, "{B}": 2}},
  "games": {
    "g1": {"start": 1, "load_next_questions": false, "questions": {"0": {"title": "q"}},
           "players": {"{A}": {"status": "in", "public_info": {"avatar_index": 1}},
                       "{B}": {"status": "in", "public_info": {"avatar_index": 2}}}},
    "g2": {"start": 1, "players": {"{B}": {"status": "in"}}}
  },
  "GameConfig": {"GooglePlayBundle": 41},
  "reports": {"en_US": {"en_US-on-0001": {"{B}": {"reason": 1, "created": 5}}}},
  "other": 1
})";

// One request and its expected outcome. Both path and data go through expand before use.
struct Row {
    Who who;
    const char* action;   // g get, q listen, p put, m merge
    const char* path;
    // As this is JSON text, an empty string value is written as a quoted pair inside the raw
    // string, and null asks for the node to be removed.
    const char* data;     // JSON (put value or merge object); unused for reads
    bool allowed;
};

// The created field asks the server to fill in its own time. A row below sends a literal number in
// its place and must be refused, so the two forms are not interchangeable.
const char* kReport = R"({"reason": 2, "created": {".sv": "timestamp"}})";

// The same valid answer is sent to three places, so only the location can decide the result: it
// passes for A's own seat in g1, and fails for B's seat and for g2, where A is not seated.
const char* kAnswer = R"({"1000": {"question": true, "created": {".sv": "timestamp"}, "current_question": 0}})";

// Allowed and refused rows are paired so that they differ in little. A may put 2 in the own match
// entry, but not 3, the string "1" or null. A may replace the whole own user node with just a
// gameId, which drops AdminRewards, but may not include reward 3 even with the value 100 it
// already has. A report that is valid at A's own entry is refused when it is written one level
// higher, at the question. When adding a row, rely only on kTree and not on what earlier rows
// wrote.
const Row kRows[] = {
    // Users/<uid>: the owner reads and writes it; AdminRewards only removed.
    {Who::A, "g", "/Users/{A}", "", true},
    {Who::A, "q", "/Users/{A}", "", true},
    {Who::B, "g", "/Users/{A}", "", false},
    {Who::B, "q", "/Users/{A}/public_info", "", false},
    {Who::Nobody, "g", "/Users/{A}", "", false},
    {Who::Service, "g", "/Users/{A}", "", true},
    {Who::A, "g", "/Users", "", false},
    {Who::A, "p", "/Users/{A}/gameId", R"("")", true},
    {Who::A, "p", "/Users/{A}/public_info", R"({"fb_id": "", "extra_try": false, "avatar_index": 3})", true},
    {Who::A, "p", "/Users/{A}/Timestamp", R"({"date": 1798000000, "created": {".sv": "timestamp"}})", true},
    {Who::B, "p", "/Users/{A}/gameId", R"("")", false},
    {Who::Nobody, "p", "/Users/{A}/gameId", R"("")", false},
    {Who::Service, "p", "/Users/{A}/gameId", R"("g2")", true},
    {Who::A, "p", "/Users/{A}/AdminRewards", "null", true},
    {Who::A, "p", "/Users/{A}/AdminRewards/3", "null", true},
    {Who::A, "p", "/Users/{A}/AdminRewards/3", "500", false},
    {Who::A, "p", "/Users/{A}/AdminRewards", R"({"3": 1})", false},
    {Who::A, "p", "/Users/{A}", R"({"gameId": "", "AdminRewards": {"3": 100}})", false},
    {Who::A, "p", "/Users/{A}", R"({"gameId": ""})", true},
    {Who::B, "p", "/Users/{A}/AdminRewards", "null", false},
    {Who::Service, "p", "/Users/{A}/AdminRewards/9", "2", true},
    {Who::A, "p", "/Users/{B}/gameId", R"("")", false},
    // match/<lang>/<uid>: only the own entry, only 1 or 2.
    {Who::A, "p", "/match/en_US/{A}", "1", true},
    {Who::A, "p", "/match/ru_RU/{A}", "2", true},
    {Who::A, "p", "/match/en_US/{A}", "3", false},
    {Who::A, "p", "/match/en_US/{A}", R"("1")", false},
    {Who::A, "p", "/match/en_US/{A}", "null", false},
    {Who::A, "p", "/match/en_US/{B}", "1", false},
    {Who::Nobody, "p", "/match/en_US/{A}", "1", false},
    {Who::A, "q", "/match/en_US/{A}", "", true},
    {Who::A, "g", "/match/en_US", "", false},
    {Who::B, "g", "/match/en_US/{A}", "", false},
    {Who::Service, "g", "/match/en_US", "", true},
    {Who::Service, "p", "/match/en_US/{A}", "null", true},
    // games/<gid>: read while seated; write only the own Answers and status,
    // and load_next_questions as a boolean.
    {Who::A, "q", "/games/g1", "", true},
    {Who::A, "g", "/games/g1/questions/0", "", true},
    {Who::A, "q", "/games/g1/players/{B}/Answers", "", true},
    {Who::A, "g", "/games/g2", "", false},
    {Who::A, "q", "/games/g2/players", "", false},
    {Who::B, "g", "/games/g2", "", true},
    {Who::A, "g", "/games", "", false},
    {Who::Nobody, "g", "/games/g1", "", false},
    {Who::Service, "q", "/games", "", true},
    {Who::A, "p", "/games/g1/players/{A}/Answers", kAnswer, true},
    {Who::A, "p", "/games/g1/players/{B}/Answers", kAnswer, false},
    {Who::A, "p", "/games/g2/players/{A}/Answers", kAnswer, false},
    {Who::A, "p", "/games/g1/players/{A}/status", R"("lost")", true},
    {Who::A, "p", "/games/g1/players/{A}/status", "5", false},
    {Who::A, "p", "/games/g1/players/{A}/status", "null", false},
    {Who::A, "p", "/games/g1/players/{B}/status", R"("lost")", false},
    {Who::A, "p", "/games/g2/players/{A}/status", R"("win")", false},
    {Who::A, "p", "/games/g1/players/{A}/public_info", R"({"avatar_index": 4})", false},
    {Who::A, "p", "/games/g1/players/{A}", R"({"status": "in"})", false},
    {Who::A, "p", "/games/g1/load_next_questions", "true", true},
    {Who::A, "p", "/games/g1/load_next_questions", R"("yes")", false},
    {Who::A, "p", "/games/g1/load_next_questions", "null", false},
    {Who::A, "p", "/games/g2/load_next_questions", "true", false},
    {Who::A, "p", "/games/g1/start", "0", false},
    {Who::A, "p", "/games/g1/questions/1", R"({"title": "mine"})", false},
    {Who::A, "p", "/games/g3", R"({"start": 1})", false},
    {Who::Service, "p", "/games/g1/questions/1", R"({"title": "next"})", true},
    {Who::Service, "p", "/games/g3", R"({"start": 1, "players": {"{A}": {"status": "in"}}})", true},
    // GameConfig: read by players, written by the service only.
    {Who::A, "g", "/GameConfig/GooglePlayBundle", "", true},
    {Who::B, "q", "/GameConfig", "", true},
    {Who::Nobody, "g", "/GameConfig", "", false},
    {Who::A, "p", "/GameConfig/GooglePlayBundle", "1", false},
    {Who::Service, "p", "/GameConfig/GooglePlayBundle", "42", true},
    // reports/<lang>/<questionId>/<uid>: only the own entry, once, with a
    // reason 0..5 and the server time and nothing else; nobody reads them
    // but the service.
    {Who::A, "p", "/reports/en_US/en_US-on-0001/{A}", kReport, true},
    {Who::A, "p", "/reports/ja_JP/ja_JP-off-014/{A}", R"({"reason": 0, "created": {".sv": "timestamp"}})", true},
    {Who::A, "p", "/reports/en_US/en_US-on-0001/{B}", kReport, false},
    {Who::B, "p", "/reports/en_US/en_US-on-0001/{B}", kReport, false},
    {Who::B, "p", "/reports/en_US/en_US-on-0001/{B}", "null", false},
    {Who::Nobody, "p", "/reports/en_US/en_US-on-0001/{A}", kReport, false},
    {Who::A, "p", "/reports/en_US/q2/{A}", R"({"reason": 6, "created": {".sv": "timestamp"}})", false},
    {Who::A, "p", "/reports/en_US/q2/{A}", R"({"reason": "wrong", "created": {".sv": "timestamp"}})", false},
    {Who::A, "p", "/reports/en_US/q2/{A}", R"({"reason": 1, "created": 1798000000000})", false},
    {Who::A, "p", "/reports/en_US/q2/{A}", R"({"reason": 1})", false},
    {Who::A, "p", "/reports/en_US/q2/{A}", R"({"reason": 1, "created": {".sv": "timestamp"}, "note": "x"})", false},
    {Who::A, "p", "/reports/en_US/q2", R"({"{A}": {"reason": 1, "created": {".sv": "timestamp"}}})", false},
    {Who::A, "g", "/reports/en_US/en_US-on-0001/{B}", "", false},
    {Who::A, "g", "/reports", "", false},
    {Who::Service, "g", "/reports/en_US", "", true},
    // Everything else is closed to players.
    {Who::A, "g", "/", "", false},
    {Who::A, "g", "/other", "", false},
    {Who::A, "p", "/other", "2", false},
    {Who::Nobody, "p", "/other", "2", false},
    {Who::Service, "g", "/", "", true},
    // A multi-path update is allowed only when every path is.
    {Who::A, "m", "/", R"({"Users/{A}/gameId": "", "match/en_US/{A}": 2})", true},
    {Who::A, "m", "/", R"({"Users/{A}/gameId": "", "Users/{B}/gameId": ""})", false},
    {Who::A, "m", "/games/g1", R"({"load_next_questions": true, "start": 5})", false},
    {Who::Service, "m", "/", R"({"Users/{B}/gameId": "", "other": null})", true},
};

class RulesMatrix : public ::testing::Test {
protected:
    // Static because it runs in the initializer of f, before the members declared after f exist.
    // ServerFixture sets host, port and data folder itself, so values given here for those would
    // be overwritten.
    static cloud::ServerSettings settings() {
        cloud::ServerSettings s;
        s.requireAuth = false;
        s.journalFsync = false;
        return s;
    }

    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can count on
        // a running server and signed-in clients.
        ASSERT_TRUE(f.started) << f.startError;
        const json a = signUpAnonymously(f.port());
        const json b = signUpAnonymously(f.port());
        // Checked before the fields are read, because indexing a const json value that is not an
        // object by key throws.
        ASSERT_TRUE(a.is_object() && b.is_object());
        uidA = a["localId"];
        uidB = b["localId"];
        // The accounts have to exist first: their ids are new for each server and become keys of
        // the tree.
        tree = json::parse(expand(kTree, uidA, uidB));
        // Each caller has a connection of its own, since signing in applies to the connection and
        // would otherwise carry over from one caller to the next.
        clients[Who::A] = std::make_unique<RawClient>(f.port());
        clients[Who::B] = std::make_unique<RawClient>(f.port());
        clients[Who::Service] = std::make_unique<RawClient>(f.port());
        // This client is left without authenticate on purpose: its requests must reach the rules
        // with no identity.
        clients[Who::Nobody] = std::make_unique<RawClient>(f.port());
        ASSERT_TRUE(clients[Who::A]->authenticate(a["idToken"]));
        ASSERT_TRUE(clients[Who::B]->authenticate(b["idToken"]));
        ASSERT_TRUE(clients[Who::Service]->authenticate(f.server->adminToken()));
    }

    // The reply to one request; data pushes before it go to `pushes`.
    json call(Who who, const std::string& action, const json& body, std::vector<json>* pushes = nullptr) {
        // One counter serves all four clients, so a number is not used twice and a late reply
        // cannot be taken for the answer to a newer request. It starts at 1, far below the numbers
        // RawClient uses for signing in.
        const std::int64_t r = nextRequest++;
        clients[who]->request(r, action, body);
        const auto reply = clients[who]->awaitReply(r, pushes);
        // A timeout or a closed connection gives a null value, which holds no status.
        return reply ? *reply : json();
    }

    // Putting the whole tree at the root also removes whatever the previous row added, such as
    // games/g3. The assertion returns only from this helper; the calling test continues after a
    // failure.
    void seed() { ASSERT_EQ(call(Who::Service, "p", {{"p", "/"}, {"d", tree}})["s"], "ok"); }

    // Declared before clients, and members are destroyed in reverse order, so the connections are
    // closed before the server is shut down.
    ServerFixture f{settings()};
    std::string uidA;
    std::string uidB;
    json tree;
    std::map<Who, std::unique_ptr<RawClient>> clients;
    std::int64_t nextRequest = 1;
};

// Sends each row as one request on its caller's connection and compares the status in the reply.
// Rows share the server and the connections, so each one must leave no listen behind.
TEST_F(RulesMatrix, EveryLocationForEveryCaller) {
    for (const Row& row : kRows) {
        // Without a fresh tree the rows would affect each other: one removes A's match entry and
        // another changes A's status to "lost".
        seed();
        const std::string path = expand(row.path, uidA, uidB);
        const std::string action = row.action;
        json body = {{"p", path}};
        // Only writes have data to parse. Read rows carry an empty text, which is not valid JSON
        // and would make the parser throw.
        if (action == "p" || action == "m") body["d"] = json::parse(expand(row.data, uidA, uidB));
        if (action == "g") body["q"] = json::object();
        if (action == "q") body["h"] = "";
        std::vector<json> pushes;
        const json reply = call(row.who, action, body, &pushes);
        // Uses the path with its placeholders, so a failure reads the same in every run although
        // the ids differ.
        const std::string what = std::string(name(row.who)) + " " + action + " " + row.path;
        EXPECT_EQ(reply["s"], row.allowed ? "ok" : "permission_denied") << what << ": " << reply.dump();
        // Whatever arrives between a refused request and its reply counts as leaked data, so the
        // status alone is not enough to pass.
        if (!row.allowed) {
            EXPECT_TRUE(pushes.empty()) << what << " leaked " << json(pushes).dump();
        }
        // Ends the listen and waits for the reply before the next row seeds the tree. A listen
        // left open could push that change to this client, and a later refused row of the same
        // caller would report it as a leak.
        if (action == "q" && row.allowed) call(row.who, "n", {{"p", path}});
    }
}

// The matrix checks only the status of a refusal; this compares the whole tree before and after,
// read by the service because players may not read the root.
TEST_F(RulesMatrix, RefusedWritesChangeNothing) {
    seed();
    const json before = call(Who::Service, "g", {{"p", "/"}, {"q", json::object()}})["d"];
    // The first path is one A may write and the second is not. Both gameId values start as "g1",
    // so if the permitted half were applied before the refusal, A's would become empty and the
    // final comparison would fail.
    const json merge = {{"p", "/"}, {"d", {{"Users/" + uidA + "/gameId", ""}, {"Users/" + uidB + "/gameId", ""}}}};
    EXPECT_EQ(call(Who::A, "m", merge)["s"], "permission_denied");
    // A transaction on a foreign node is refused before its hash is compared.
    const json transaction = {{"p", "/match/en_US/" + uidB}, {"d", 1}, {"h", "wrong"}};
    // The value 1 is valid for a match entry, so the refusal comes from the entry belonging to B.
    // A status about the hash would show that the comparison ran first and told A something about
    // a node A may not write.
    EXPECT_EQ(call(Who::A, "p", transaction)["s"], "permission_denied");
    // A deep comparison of the complete tree, so a stray change at any location fails the test,
    // not just one at the paths written above.
    EXPECT_EQ(call(Who::Service, "g", {{"p", "/"}, {"q", json::object()}})["d"], before);
}

}  // namespace
