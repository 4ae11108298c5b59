// MatchPause: the pause snapshot of a running match and the decision at
// resume, on a scripted match (question start 1000 s of the server's day,
// 15 s to answer, the next question 1 s after the end).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/MatchPause.h"

namespace online {
namespace {

// Stands in for the running match: the hooks answer from its fields and record each call, so a
// test can count what MatchPause decided.
struct Match {
    bool running = true;
    double start = 1000.0;
    int kicks = 0;
    std::vector<std::pair<double, int>> missed;
    std::vector<double> restarts;

    MatchPause::Hooks Hooks() {
        // The lambdas capture this, so a Match has to outlive the MatchPause that holds its hooks;
        // the tests declare it first, so it is destroyed last.
        return {.findGame = [this] { return running; },
                .currentQuestionCount = [] { return 3; },
                .usersInGame = [] { return 5; },
                .startGame = [this] { return start; },
                .kickLocalPlayer = [this] { ++kicks; },
                .recordMissedAnswer = [this](double end, int q) { missed.emplace_back(end, q); },
                .restartQuestionClock = [this](double s) { restarts.push_back(s); }};
    }
};

struct Case {
    const char* name;
    double pausedAt;   // server clock at the pause
    double resumedAt;  // and at the resume
    bool answered;
    // Counts hook calls, not removed players: the 38 s absence (1002 to 1040) expects two kicks
    // and one missed answer from a single resume.
    int kicks;
    int missed;
    // Start times handed to restartQuestionClock: 1016 is the end at 1015 plus the 1 s gap, so a
    // resume at 1019 is 3 s into the next question.
    std::vector<double> restarts;
    // True in the rows that resume before 1015, false in those that resume later.
    bool snapshotKept;
};

TEST(MatchPause, ResumeDecidesFromTheServerClock) {
    const std::vector<Case> cases = {
        {"5 s inside the question, not answered: nothing", 1002, 1007, false, 0, 0, {}, true},
        {"10 s inside the question after answering: removed", 1002, 1012, true, 1, 0, {}, true},
        {"back 4 s after the end, not answered: missed answer, next question's clock", 1010, 1019, false, 0, 1, {1016}, false},
        {"back 20 s after the end, not answered: removed", 1010, 1035, false, 1, 1, {}, false},
        {"away more than 30 s: removed", 1002, 1040, false, 2, 1, {}, false},
        {"answered, back after the end: removed", 1005, 1020, true, 1, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match match;
        MatchPause pause;
        pause.SetHooks(match.Hooks());
        pause.SetTime(c.pausedAt, c.answered);
        // The lines below dereference the snapshot, so a missing one has to end the test here.
        ASSERT_TRUE(pause.Snapshot().has_value());
        EXPECT_EQ(pause.Snapshot()->EndQuestion, 1015.0);
        EXPECT_EQ(pause.Snapshot()->saveQuestionCount, 3);
        pause.CheckPlayer(c.resumedAt);
        EXPECT_EQ(match.kicks, c.kicks);
        EXPECT_EQ(static_cast<int>(match.missed.size()), c.missed);
        // front() on an empty vector is undefined, hence the guard; the pair is the question's end
        // and the count of 3 from the hook.
        if (!match.missed.empty()) { EXPECT_EQ(match.missed.front(), (std::pair<double, int>{1015.0, 3})); }
        EXPECT_EQ(match.restarts, c.restarts);
        EXPECT_EQ(pause.Snapshot().has_value(), c.snapshotKept);
    }
}

TEST(MatchPause, OutsideAMatchNothingIsKeptOrDecided) {
    Match match;
    match.running = false;
    MatchPause pause;
    pause.SetHooks(match.Hooks());
    pause.SetTime(1002, true);
    EXPECT_FALSE(pause.Snapshot().has_value());
    // 98 s after the pause, long enough for a kick had a snapshot been kept.
    pause.CheckPlayer(1100);
    EXPECT_EQ(match.kicks, 0);

    // Without SetHooks both calls must still return and leave no snapshot.
    MatchPause unwired;
    unwired.SetTime(1002, true);
    unwired.CheckPlayer(1100);
    EXPECT_FALSE(unwired.Snapshot().has_value());
}

}  // namespace
}  // namespace online
