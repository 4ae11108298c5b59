// The frame loop's budget: a frame in which nothing is created, destroyed or
// posted allocates no memory, with objects updating and routines waiting.
//
// This file replaces the global operator new of the test program to count
// allocations made while `counting` is set on the calling thread.
#include <cstddef>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/RoutineWaits.h"

// The replacements below pair malloc with free on purpose; GCC sees the
// inlined pair as new/free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

thread_local bool counting = false;
thread_local std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Spinner : public engine::Component {
public:
    int updates = 0, ticks = 0;

protected:
    void Start() override { StartRoutine(Tick()); }
    void Update(float) override { ++updates; }

private:
    engine::Routine Tick() {
        for (;;) {
            ++ticks;
            co_await engine::WaitForSeconds(0.25);
            co_await engine::WaitForFrame();
            co_await engine::WaitForEndOfFrame();
        }
    }
};

TEST(FrameBudget, AnIdleFrameAllocatesNothing) {
    engine::Engine engine;
    std::vector<Spinner*> spinners;
    for (int i = 0; i < 50; ++i) {
        engine::GameObject& root = engine::GameObject::Create("Root" + std::to_string(i));
        engine::GameObject& child = engine::GameObject::Create("Child", root);
        spinners.push_back(&root.AddComponent<Spinner>());
        spinners.push_back(&child.AddComponent<Spinner>());
    }
    engine::GameObject::Create("Kept").DontDestroyOnLoad();
    engine.RunFrames(5, 0.1);  // Start, first routine frames, buffers grown

    allocations = 0;
    counting = true;
    engine.RunFrames(200, 0.1);
    counting = false;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(spinners.front()->updates, 205);
    EXPECT_GT(spinners.back()->ticks, 20);
}

}  // namespace
