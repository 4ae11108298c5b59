// Stepwise routines: frame waits, seconds without drift, conditions, stop,
// owners that go away, nested and shared routines.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/RoutineWaits.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Routine;

// Adds nothing to Component; the tests only need an owner for their routines.
class Host : public engine::Component {};

class Routines : public ::testing::Test {
protected:
    Host& NewHost(const std::string& name = "Host") { return GameObject::Create(name).AddComponent<Host>(); }

    // A new Engine for each test, so frame counts start at 0 and no routine is left over from
    // another test.
    Engine engine;
    std::vector<std::string> trace;
};

// Notes the frame at each step, after each kind of wait.
Routine Steps(std::vector<std::string>& trace) {
    // The coroutine keeps only a reference to trace, so the vector has to outlive the routine's
    // last step.
    const auto frame = [] { return std::to_string(Engine::Current().FrameCount()); };
    trace.push_back("begin@" + frame());
    co_await engine::WaitForFrame();
    trace.push_back("frame@" + frame());
    co_await engine::WaitForEndOfFrame();
    trace.push_back("end@" + frame());
    co_await engine::WaitForEndOfFrame();
    trace.push_back("end@" + frame());
    co_await engine::WaitForSeconds(0.0);
    trace.push_back("zero@" + frame());
}

TEST_F(Routines, StartRunsToTheFirstWaitAndEachWaitEndsOnItsFrame) {
    Host& host = NewHost();
    engine.Step(0.1);
    // The body runs inside this call up to its first wait, which is why "begin" carries frame 1,
    // the frame already done.
    const auto h = host.StartRoutine(Steps(trace));
    EXPECT_EQ(trace, (std::vector<std::string>{"begin@1"}));
    EXPECT_TRUE(host.IsRoutineRunning(h));
    engine.RunFrames(4, 0.1);
    // The frame wait begun in frame 1 ends in frame 2. The first end-of-frame wait begins within
    // frame 2 and ends with it; the second begins at that end and so lasts until the end of frame
    // 3. A wait of zero seconds still needs the next frame, 4.
    EXPECT_EQ(trace, (std::vector<std::string>{"begin@1", "frame@2", "end@2", "end@3", "zero@4"}));
    EXPECT_FALSE(host.IsRoutineRunning(h));
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

Routine WaitThenNote(double seconds, std::vector<std::uint64_t>& frames) {
    co_await engine::WaitForSeconds(seconds);
    frames.push_back(Engine::Current().FrameCount());
}

struct SecondsCase {
    const char* name;
    double delta;   // frame length
    double wait;    // seconds waited
    std::uint64_t frames;  // frames after the start frame until it resumes
};

// Sums of binary fractions can land slightly beside the target, as with three times 0.1 against
// 0.3. The wait must still end on the third frame and not on the fourth. The engine runs on
// between cases, so frames are counted from each case's own start.
TEST_F(Routines, SecondsWaitsResumeOnTheFrameThatReachesThem) {
    const SecondsCase cases[] = {
        {"60 frames of 1/60 s reach 1 s", 1.0 / 60.0, 1.0, 60},
        {"float frame lengths", static_cast<float>(1.0 / 60.0), 1.0, 60},
        {"thirds of a second", 1.0 / 3.0, 1.0, 3},
        {"tenths reach 0.3 s", 0.1, 0.3, 3},
        {"a wait shorter than a frame", 0.5, 0.1, 1},
        {"a two-hour wait", 0.25, 7200.0, 28800},
    };
    for (const SecondsCase& c : cases) {
        Host& host = NewHost(c.name);
        std::vector<std::uint64_t> frames;
        const std::uint64_t startFrame = engine.FrameCount();
        host.StartRoutine(WaitThenNote(c.wait, frames));
        // Goes up to two frames past the expected one, so a late resume is reported with its
        // number and one that never comes does not hang the test.
        for (std::uint64_t i = 0; i < c.frames + 2 && frames.empty(); ++i) engine.Step(c.delta);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0] - startFrame, c.frames) << c.name;
        host.GetGameObject().Destroy();
    }
}

TEST_F(Routines, ConditionWaitsAreTestedFromTheNextFrame) {
    Host& host = NewHost();
    bool open = true;
    int evaluations = 0;
    // Captures live in the lambda object and not in the coroutine frame. The lambda is therefore a
    // named local that is still there at the routine's last step.
    auto waiter = [&]() -> Routine {
        co_await engine::WaitUntil([&] {
            ++evaluations;
            return open;
        });
        trace.push_back("until");
        // Closed in the same step that begins the next wait, so WaitWhile holds through the five
        // frames below and lets go in the first frame after open is set again.
        open = false;
        co_await engine::WaitWhile([&] { return !open; });
        trace.push_back("while");
    };
    host.StartRoutine(waiter());
    EXPECT_EQ(evaluations, 0) << "a condition that holds already still waits a frame";
    engine.Step(0.1);
    EXPECT_EQ(trace, std::vector<std::string>{"until"});
    engine.RunFrames(5, 0.1);
    EXPECT_EQ(trace, std::vector<std::string>{"until"});
    open = true;
    engine.Step(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"until", "while"}));
}

Routine Forever(int& ticks) {
    for (;;) {
        // Counts one at the start and one for each frame after it, so a running routine shows 1 +
        // frames.
        ++ticks;
        co_await engine::WaitForFrame();
    }
}

TEST_F(Routines, StopOneOrAll) {
    Host& host = NewHost();
    int a = 0, b = 0, c = 0;
    const auto ha = host.StartRoutine(Forever(a));
    host.StartRoutine(Forever(b));
    Host& other = NewHost("Other");
    other.StartRoutine(Forever(c));
    engine.Step(0.1);
    host.StopRoutine(ha);
    engine.Step(0.1);
    // a counts its start and one frame before it is stopped, 2. b gets one frame more, 3. c runs
    // through all three frames, 4.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    host.StopAllRoutines();
    engine.Step(0.1);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 4) << "another owner's routines go on";
    EXPECT_EQ(host.RunningRoutineCount(), 0u);
    host.StopRoutine(ha);  // stopping twice is harmless
}

TEST_F(Routines, ARoutineCanStopItself) {
    Host& host = NewHost();
    int after = 0;
    auto self = [&]() -> Routine {
        // A coroutine cannot be freed in the middle of its own step, so the stop takes effect at
        // the next wait: after reaches 1 and never 2.
        host.StopAllRoutines();
        ++after;  // runs on to its next wait
        co_await engine::WaitForFrame();
        ++after;
    };
    host.StartRoutine(self());
    engine.RunFrames(3, 0.1);
    EXPECT_EQ(after, 1);
}

// Counts destructions of its copies' last owner (a routine's local).
struct Witness {
    explicit Witness(int& freed) : freed(freed) {}
    ~Witness() { ++freed; }
    int& freed;
};

Routine HoldWitness(int& freed, int& resumed) {
    // Lives in the coroutine frame, so its destructor shows when that frame is freed, whether the
    // body ended or was stopped. resumed tells the two apart.
    Witness w(freed);
    co_await engine::WaitForSeconds(10.0);
    ++resumed;
}

struct OwnerGoneCase {
    const char* name;
    std::function<void(Host&)> act;
};

TEST_F(Routines, OwnersThatGoAwayStopTheirRoutines) {
    const OwnerGoneCase cases[] = {
        {"object destroyed", [](Host& h) { h.GetGameObject().Destroy(); }},
        {"component destroyed", [](Host& h) { h.Destroy(); }},
        {"object deactivated", [](Host& h) { h.GetGameObject().SetActive(false); }},
        {"parent deactivated",
         [](Host& h) {
             GameObject& p = GameObject::Create("Parent");
             h.GetGameObject().SetParent(&p);
             // Only the parent is switched off here; the host becomes inactive through the
             // hierarchy alone.
             p.SetActive(false);
         }},
    };
    for (const OwnerGoneCase& c : cases) {
        Host& host = NewHost(c.name);
        int freed = 0, resumed = 0;
        host.StartRoutine(HoldWitness(freed, resumed));
        engine.Step(1.0);
        c.act(host);
        // 20 s outlast the 10 s wait, so a routine that survived would have resumed by now.
        engine.RunFrames(20, 1.0);
        EXPECT_EQ(resumed, 0) << c.name;
        // Exactly 1 also rules out a frame that is freed twice.
        EXPECT_EQ(freed, 1) << c.name << ": the routine's locals are freed";
    }
}

TEST_F(Routines, DisablingTheComponentAloneKeepsRoutines) {
    Host& host = NewHost();
    int ticks = 0;
    host.StartRoutine(Forever(ticks));
    host.SetEnabled(false);
    engine.RunFrames(2, 0.1);
    // One at the start and two frames. Only the object's active state stops routines, not the
    // component's enabled flag.
    EXPECT_EQ(ticks, 3);
}

TEST_F(Routines, StartIsRefusedOnInactiveObjects) {
    Host& host = NewHost();
    host.GetGameObject().SetActive(false);
    int ticks = 0;
    // Calling Forever only creates the coroutine; its body does not run until it is started. A
    // refused start therefore leaves ticks at 0 and returns an invalid handle.
    EXPECT_FALSE(host.StartRoutine(Forever(ticks)).Valid());
    EXPECT_EQ(ticks, 0);
}

// name is taken by value because callers pass literals: a reference would point to a temporary
// string that is gone after the first wait.
Routine Child(std::vector<std::string>& trace, std::string name, double seconds) {
    trace.push_back(name + ":in");
    co_await engine::WaitForSeconds(seconds);
    trace.push_back(name + ":out");
}

TEST_F(Routines, NestedRoutinesRunInsideTheirParent) {
    Host& host = NewHost();
    auto parent = [&]() -> Routine {
        trace.push_back("parent:in");
        co_await Child(trace, "a", 1.0);
        co_await Child(trace, "b", 0.5);
        trace.push_back("parent:out@" + std::to_string(Engine::Current().Time()));
    };
    host.StartRoutine(parent());
    EXPECT_EQ(trace, (std::vector<std::string>{"parent:in", "a:in"}));
    engine.RunFor(2.0, 0.25);
    // Each child starts within its parent's current step, so "a:in" is there before any frame. a
    // ends at 1.0 s, b starts in that same step and ends 0.5 s later, and the parent goes on at
    // once at 1.5 s.
    EXPECT_EQ(trace, (std::vector<std::string>{"parent:in", "a:in", "a:out", "b:in", "b:out", "parent:out@1.500000"}));
}

TEST_F(Routines, StoppingAParentFreesItsChild) {
    Host& host = NewHost();
    int freed = 0, resumed = 0;
    // The awaited routine is a temporary held in the parent's coroutine frame, so freeing the
    // parent frees the child and its Witness.
    auto parent = [&]() -> Routine { co_await HoldWitness(freed, resumed); };
    const auto h = host.StartRoutine(parent());
    engine.Step(1.0);
    host.StopRoutine(h);
    engine.RunFrames(12, 1.0);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(resumed, 0);
}

TEST_F(Routines, ASharedRoutineRunsOnceAndResumesWhereItWasStopped) {
    Host& host = NewHost();
    // This lambda is called at once and then gone, so trace is passed as an argument: the
    // reference is kept in the coroutine frame, where a capture would be left dangling.
    Routine shared = [](std::vector<std::string>& t) -> Routine {
        t.push_back("shared:1");
        co_await engine::WaitForFrame();
        t.push_back("shared:2");
    }(trace);
    auto runner = [&](std::string name) -> Routine {
        // Awaiting a named routine only borrows it. When a runner is stopped, shared keeps its
        // place, unlike a child created inside the co_await.
        co_await shared;
        trace.push_back(name + ":after");
    };
    const auto first = host.StartRoutine(runner("first"));
    host.StopRoutine(first);
    engine.Step(0.1);
    EXPECT_EQ(trace, std::vector<std::string>{"shared:1"});
    // The first runner left shared standing at its frame wait. The new runner continues right
    // behind that wait, without another frame, so "shared:2" appears inside this call.
    host.StartRoutine(runner("second"));  // picks up where it stood
    EXPECT_EQ(trace, (std::vector<std::string>{"shared:1", "shared:2", "second:after"}));
    host.StartRoutine(runner("third"));  // already ended: goes on at once
    EXPECT_EQ(trace, (std::vector<std::string>{"shared:1", "shared:2", "second:after", "third:after"}));
}

TEST_F(Routines, ASharedRoutineStartedAndStoppedByHandleKeepsItsPlace) {
    Host& host = NewHost();
    int ticks = 0;
    Routine shared = Forever(ticks);
    // The handle stands for the runner; the body stays with the local shared, which has to live as
    // long as anything runs it.
    const auto first = host.StartSharedRoutine(shared);
    engine.RunFrames(2, 0.1);
    EXPECT_EQ(ticks, 3);
    host.StopRoutine(first);
    engine.RunFrames(2, 0.1);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(shared.Valid()) << "stopping the handle does not free a borrowed routine";
    host.StartSharedRoutine(shared);  // resumes after its wait at once
    EXPECT_EQ(ticks, 4);
    // A second runner of the same body while it runs: refused, ends at once.
    EXPECT_FALSE(host.IsRoutineRunning(host.StartSharedRoutine(shared)));
    EXPECT_EQ(ticks, 4);
    engine.Step(0.1);
    EXPECT_EQ(ticks, 5) << "one runner, one tick per frame";
}

TEST_F(Routines, FreeingASharedRoutineWhileItRunsStopsItsRunner) {
    Host& host = NewHost();
    int ticks = 0;
    // Held by pointer so that it can be freed while its runner is still waiting.
    auto shared = std::make_unique<Routine>(Forever(ticks));
    const auto h = host.StartSharedRoutine(*shared);
    std::vector<std::string> errors;
    engine::LogSubscription sub([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
    shared.reset();  // its owner lets go too early
    EXPECT_FALSE(host.IsRoutineRunning(h));
    engine.RunFrames(3, 0.1);
    // Only the tick from the start: the runner must not touch the freed coroutine again, and the
    // early release is logged as one error.
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(Routines, StartedRoutinesCanBeAwaitedByHandle) {
    Host& host = NewHost();
    auto waiter = [&](engine::RoutineHandle h) -> Routine {
        co_await engine::WaitForRoutine(h);
        trace.push_back("done@" + std::to_string(Engine::Current().FrameCount()));
    };
    const auto h = host.StartRoutine(Child(trace, "c", 0.3));
    host.StartRoutine(waiter(h));
    engine.RunFrames(5, 0.1);
    // With frames of 0.1 s the 0.3 s wait ends in frame 3, and the waiter goes on in that same
    // frame, not one later.
    EXPECT_EQ(trace, (std::vector<std::string>{"c:in", "c:out", "done@3"}));
}

TEST_F(Routines, FailuresPassToTheParentAndAreLoggedAtTheTop) {
    Host& host = NewHost("Thrower");
    auto failing = []() -> Routine {
        co_await engine::WaitForFrame();
        throw std::runtime_error("broken step");
    };
    auto catching = [&]() -> Routine {
        try {
            // An exception that leaves the child comes out of the co_await, so an ordinary try
            // block in the parent can catch it.
            co_await failing();
        } catch (const std::runtime_error& e) {
            trace.push_back(std::string("caught:") + e.what());
        }
        // Nothing catches this one. It ends the parent, and the engine logs it once under the name
        // of the owning object. The first failure comes in frame 1 and this one in frame 2, so
        // four frames are enough.
        co_await failing();
        trace.push_back("not reached");
    };
    std::vector<std::string> errors;
    engine::LogSubscription sub([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Error) errors.emplace_back(text);
    });
    host.StartRoutine(catching());
    engine.RunFrames(4, 0.1);
    EXPECT_EQ(trace, std::vector<std::string>{"caught:broken step"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'Thrower'"), std::string::npos);
    EXPECT_NE(errors[0].find("broken step"), std::string::npos);
    EXPECT_EQ(engine.Routines().Count(), 0u);
}

TEST_F(Routines, RoutinesStartedDuringAStepWaitForTheNextFrame) {
    Host& host = NewHost();
    auto starter = [&]() -> Routine {
        co_await engine::WaitForFrame();
        // Runs to its first wait inside this call, so "late:in" comes before "started@1". Its wait
        // of zero seconds is not looked at again in the current step and ends in the next frame.
        host.StartRoutine(Child(trace, "late", 0.0));
        trace.push_back("started@" + std::to_string(Engine::Current().FrameCount()));
    };
    host.StartRoutine(starter());
    engine.Step(0.1);
    EXPECT_EQ(trace, (std::vector<std::string>{"late:in", "started@1"}));
    engine.Step(0.1);
    EXPECT_EQ(trace.back(), "late:out");
}

}  // namespace
