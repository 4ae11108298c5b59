// The console's log viewer: the entry limit, collapsing, filters, any-thread
// input.
#include "console/LogViewer.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using console::LogViewer;
using engine::LogLevel;

TEST(LogViewerTest, TheHundredAndFirstLineRecyclesTheOldest) {
    LogViewer viewer;
    for (int i = 1; i <= 101; ++i) viewer.HandleLog("line " + std::to_string(i), "", LogLevel::Log);
    viewer.Drain();
    ASSERT_EQ(viewer.Entries().size(), 100u);
    EXPECT_EQ(viewer.Entries().front().message, "line 2");
    // The per-level count follows the recycling: 100 lines kept, not the 101 handed in.
    EXPECT_EQ(viewer.Count(LogLevel::Log), 100);
}

TEST(LogViewerTest, CollapsingGroupsIdenticalLinesAndTheGroupOutlivesItsFirstEntry) {
    // The limit of 3 is filled exactly by the first three lines, so the fourth has to push the
    // oldest out.
    LogViewer viewer(3);
    viewer.SetCollapse(true);
    for (const char* m : {"same", "other", "same"}) viewer.HandleLog(m, "", LogLevel::Warning);
    viewer.Drain();
    std::vector<const LogViewer::Entry*> rows = viewer.Visible();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->collapsed, 2);
    viewer.HandleLog("new", "", LogLevel::Log);  // recycles the first "same"
    viewer.Drain();
    rows = viewer.Visible();
    ASSERT_EQ(rows.size(), 3u);
    // The entries left are "other", "same" and "new", so the "same" group now stands second and
    // its count has dropped from 2 to 1.
    EXPECT_EQ(rows[1]->message, "same");
    EXPECT_EQ(rows[1]->collapsed, 1);
    viewer.SetCollapse(false);
    EXPECT_EQ(viewer.Visible().size(), 3u);
}

TEST(LogViewerTest, FiltersSelectionAndClear) {
    LogViewer viewer;
    viewer.HandleLog("info", "", LogLevel::Log);
    viewer.HandleLog("bad", "at Foo()", LogLevel::Error);
    EXPECT_TRUE(viewer.Drain()) << "an error arrived";
    viewer.SetFilter(LogLevel::Log, false);
    ASSERT_EQ(viewer.Visible().size(), 1u);
    EXPECT_EQ(viewer.Select(viewer.Visible()[0]->id), "bad\nat Foo()");
    viewer.Clear();
    EXPECT_TRUE(viewer.Entries().empty());
    EXPECT_EQ(viewer.Count(LogLevel::Error), 0);
}

TEST(LogViewerTest, LinesFromManyThreadsAllArrive) {
    LogViewer viewer(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&viewer] {
            for (int i = 0; i < 100; ++i) viewer.HandleLog("x", "", LogLevel::Log);
        });
    // These drains run while the writers are still adding lines, to exercise input and draining at
    // the same time.
    for (int i = 0; i < 50; ++i) viewer.Drain();
    for (std::thread& t : threads) t.join();
    // Lines can arrive after the last drain of the loop, so one more is needed once the writers
    // have joined. The total is 4 x 100 = 400, well under the limit of 1000, so recycling cannot
    // hide a lost line.
    viewer.Drain();
    EXPECT_EQ(viewer.Count(LogLevel::Log), 400);
}

}  // namespace
