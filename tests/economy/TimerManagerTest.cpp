// The countdown driver: subscriptions, snapshot reloads, the frame tick,
// the return from the background.
#include "economy/TimerManager.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "EconomyTestSupport.h"

namespace {

// A countdown that records what the driver does to it. `onTick` lets a
// case act from inside a tick (unsubscribe itself, subscribe another).
class ProbeCounter : public core::TimeCounter {
public:
    // The journal is shared by several probes to show the order of their ticks. It is not owned,
    // and without one only the counts are kept.
    explicit ProbeCounter(std::string name, std::vector<std::string>* journal = nullptr)
        : _name(std::move(name)), _journal(journal) {}
    void UpdateTime() override {
        ++ticks;
        if (_journal != nullptr) _journal->push_back(_name);
        if (onTick) onTick();
    }
    void Reload() override {
        // Counted before the throw, so a failed reload still shows in the number.
        ++reloads;
        if (throwOnReload) throw std::runtime_error("reload failed");
        if (onReload) onReload();
    }
    int ticks = 0;
    int reloads = 0;
    bool throwOnReload = false;
    std::function<void()> onTick;
    std::function<void()> onReload;

private:
    std::string _name;
    std::vector<std::string>* _journal;
};

class ManagerTest : public economy_test::EconomyTest {
protected:
    void TearDown() override {
        // The probes die with the test; the driver must not keep them.
        for (ProbeCounter* probe : {&a, &b, &c}) Manager().UnSubscribe(*probe);
        // The base goes last because the loop above still needs its manager.
        EconomyTest::TearDown();
    }
    std::vector<std::string> journal;
    ProbeCounter a{"a", &journal}, b{"b", &journal}, c{"c", &journal};
};

TEST_F(ManagerTest, SubscribedCountersTickEveryFrameInOrder) {
    Manager().Subscribe(a);
    Manager().Subscribe(b);
    Manager().Subscribe(a);
    EXPECT_EQ(Manager().Counters(), (std::vector<core::TimeCounter*>{&a, &b})) << "a counter is held once";
    RunSeconds(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "a", "b"}));

    Manager().UnSubscribe(a);
    Manager().UnSubscribe(c);  // never subscribed: nothing happens to it
    EXPECT_FALSE(Manager().HasSubscribe(a));
    EXPECT_TRUE(Manager().HasSubscribe(b));
    journal.clear();
    RunSeconds(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"b"}));
    EXPECT_EQ(c.reloads, 0);
}

// Subscribing, unsubscribing and both reload calls each reload the whole current list once. A
// newcomer is part of its own reload; a removed counter is not.
TEST_F(ManagerTest, EveryChangeReloadsEverySubscribedCounter) {
    Manager().Subscribe(a);
    EXPECT_EQ(a.reloads, 1);
    Manager().Subscribe(b);
    EXPECT_EQ(a.reloads, 2);
    EXPECT_EQ(b.reloads, 1);
    Manager().UnSubscribe(b);
    EXPECT_EQ(a.reloads, 3);
    EXPECT_EQ(b.reloads, 1) << "the removed counter is not reloaded";
    Manager().ForceReload();
    Manager().ReloadAll();
    EXPECT_EQ(a.reloads, 5);
    EXPECT_EQ(a.ticks, 0) << "reloading does not tick";
}

TEST_F(ManagerTest, NoTickRunsWhileTheSnapshotIsReloaded) {
    Manager().Subscribe(a);
    // Calls Tick from inside a reload, which must return without ticking the probe.
    a.onReload = [&] {
        EXPECT_TRUE(Manager().IsReloading());
        Manager().Tick();
    };
    Manager().Subscribe(b);
    Manager().ForceReload();
    EXPECT_EQ(a.ticks, 0);
    EXPECT_FALSE(Manager().IsReloading());
}

// Removing a at index 0 shifts b into its place while the loop moves on to index 1, which is now
// c. The first frame therefore ticks a and c, and the next two tick b and c, giving 1, 2 and 3.
TEST_F(ManagerTest, ACounterEndingDuringTheTickLeavesTheRestRunning) {
    Manager().Subscribe(a);
    Manager().Subscribe(b);
    Manager().Subscribe(c);
    a.onTick = [&] { Manager().UnSubscribe(a); };
    RunSeconds(3);
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 2) << "b moved into a's place and waits for the next frame";
    EXPECT_EQ(c.ticks, 3);
    EXPECT_EQ(Manager().Counters(), (std::vector<core::TimeCounter*>{&b, &c}));
}

TEST_F(ManagerTest, ReturningFromTheBackgroundReloadsOnceTheClockIsKnown) {
    Restart(false);
    Manager().Subscribe(a);
    // The clock is still unknown, so this return reloads nothing and the count stays at the one
    // from subscribing.
    Manager().Pause();
    EXPECT_EQ(a.reloads, 1);
    server.MakeKnown();
    Manager().Pause();
    EXPECT_EQ(a.reloads, 2);
}

TEST_F(ManagerTest, AFailedReloadOnReturnIsReportedAndTicksGoOn) {
    Manager().Subscribe(a);
    a.throwOnReload = true;
    economy_test::LogCapture log;
    Manager().Pause();
    EXPECT_TRUE(Reported("OnApplicationPause TimeManager Pause"));
    // The flag must be cleared even when a reload throws. Ticks are skipped while it is set, so
    // leaving it on would stop every countdown for good.
    EXPECT_FALSE(Manager().IsReloading());
    a.throwOnReload = false;
    RunSeconds(1);
    EXPECT_EQ(a.ticks, 1);
}

}  // namespace
