// The load-task queue: how the head task's statuses are walked each frame.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "core/TaskController.h"

namespace {

using core::TaskStatus;
using S = TaskStatus;

// Answers a scripted status list; Reload can switch to a second script.
class ScriptedTask : public core::ILoadTask {
public:
    // Without a second script, Reload only counts and the task keeps answering the first list.
    explicit ScriptedTask(std::vector<S> statuses, std::optional<std::vector<S>> afterReload = std::nullopt)
        : _statuses(std::move(statuses)), _afterReload(std::move(afterReload)) {}
    std::vector<S> GetStatus() override {
        // Counted so that a test can tell a task that was never looked at from one that was asked
        // and left alone.
        ++asked;
        return _statuses;
    }
    void Reload() override {
        ++reloads;
        if (_afterReload) _statuses = *_afterReload;
    }
    void Complete() override { ++completes; }

    int asked = 0, reloads = 0, completes = 0;

private:
    std::vector<S> _statuses;
    std::optional<std::vector<S>> _afterReload;
};

class TaskControllerTest : public ::testing::Test {
protected:
    ~TaskControllerTest() override {
        engine.reset();
        core::SingletonRegistry::ResetForTests();
    }
    // Declared before the controller because members are initialised in this order: the engine has
    // to exist when Instance() is called on the next line.
    std::optional<engine::Engine> engine{std::in_place};
    core::TaskController& controller = *core::TaskController::Instance();
};

struct WalkCase {
    const char* name;
    std::vector<S> statuses;
    std::optional<std::vector<S>> afterReload;
    int reloads;
    int completes;
    // True when the head task has left the queue after one step, which leaves one of the two
    // tasks.
    bool removed;
};

TEST_F(TaskControllerTest, OneFrameWalksTheHeadTask) {
    // The last case shows how the walk goes on after a reload. The list {Fail, Start} reloads at
    // position 0 and becomes {Start, Complete}; position 1 is then Complete, so the task finishes.
    // Going on with the old list, or starting again at position 0, would meet Start and leave the
    // task in the queue.
    const WalkCase cases[] = {
        {"Start stays without calls", {S::Start}, {}, 0, 0, false},
        {"NonStart stays without calls", {S::NonStart, S::Complete}, {}, 0, 0, false},
        {"Complete completes and removes", {S::Complete}, {}, 0, 1, true},
        {"Complete twice completes once", {S::Complete, S::Complete}, {}, 0, 1, true},
        {"Fail reloads and stays", {S::Fail}, {}, 1, 0, false},
        {"Fail then Start reloads once", {S::Fail, S::Start}, {}, 1, 0, false},
        {"Clear is passed over", {S::Clear, S::Complete}, {}, 0, 1, true},
        {"only Clears: stays", {S::Clear, S::Clear}, {}, 0, 0, false},
        {"no statuses: stays", {}, {}, 0, 0, false},
        {"statuses asked afresh after a reload", {S::Fail, S::Start}, std::vector<S>{S::Start, S::Complete}, 1, 1,
         true},
    };
    for (const WalkCase& c : cases) {
        ScriptedTask head(c.statuses, c.afterReload);
        // This task would complete as soon as it was asked, so a walk that ran on past the head
        // would show in its counters.
        ScriptedTask next({S::Complete});
        controller.AddLoadTask(head);
        controller.AddLoadTask(next);
        // Runs a single step directly, without an engine frame, so each case is walked once.
        controller.RunStep();
        EXPECT_EQ(head.reloads, c.reloads) << c.name;
        EXPECT_EQ(head.completes, c.completes) << c.name;
        EXPECT_EQ(controller.Count(), c.removed ? 1u : 2u) << c.name;
        EXPECT_EQ(next.asked + next.reloads + next.completes, 0) << c.name << ": only the head is walked";
        // The queue refers to the two tasks of this loop pass, so it must be emptied before they
        // go out of scope.
        controller.Clear();
    }
}

TEST_F(TaskControllerTest, TheFrameLoopDrainsTheQueueInOrder) {
    ScriptedTask first({S::Start});
    ScriptedTask second({S::Complete});
    controller.AddLoadTask(first);
    controller.AddLoadTask(second);
    // Three frames change nothing, because a head that answers Start blocks the tasks behind it.
    engine->RunFrames(3, 0.1);
    EXPECT_EQ(controller.Count(), 2u);
    EXPECT_EQ(second.asked, 0);

    // Assigning over the queued object swaps its script and zeroes its counters in place; the
    // queue still refers to the same task.
    first = ScriptedTask({S::Complete});
    engine->RunFrames(3, 0.1);
    // One completion in three frames: a finished task is removed and not called again.
    EXPECT_EQ(first.completes, 1);
    EXPECT_EQ(second.completes, 1);
    EXPECT_EQ(controller.Count(), 0u);
    engine->Step(0.1);  // an empty queue: nothing
}

TEST_F(TaskControllerTest, ClearEmptiesTheQueue) {
    ScriptedTask task({S::Complete});
    controller.AddLoadTask(task);
    controller.Clear();
    engine->Step(0.1);
    EXPECT_EQ(task.asked, 0);
}

// A load task that is also a component (as sign-in controllers are).
class ComponentTask : public engine::Component, public core::ILoadTask {
public:
    // Answers Start each time, so the task stays queued until its object is freed.
    std::vector<S> GetStatus() override { return {S::Start}; }
    void Reload() override {}
    void Complete() override {}
};

TEST_F(TaskControllerTest, AFreedComponentTaskIsDroppedNotCalled) {
    engine::GameObject& holder = engine::GameObject::Create("Holder");
    // The component belongs to its game object, so it can disappear while the queue still refers
    // to it.
    controller.AddLoadTask(holder.AddComponent<ComponentTask>());
    engine->Step(0.1);
    EXPECT_EQ(controller.Count(), 1u);
    holder.Destroy();
    engine->Step(0.1);  // freed at the end of this frame
    // The first frame to run after the task was freed: the controller has to notice that the task
    // is gone before it calls it, and drop it.
    engine->Step(0.1);
    EXPECT_EQ(controller.Count(), 0u);
}

}  // namespace
