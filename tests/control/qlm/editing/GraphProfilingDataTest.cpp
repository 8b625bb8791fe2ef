/*
 * Checks the timings a graph render keeps by node uid: the total, minimum and maximum follow the
 * entries as they are set or added to, and one set of timings can be merged into another with a
 * single change signal.
 */
#include "control/qlm/renders/GraphProfilingData.h"

#include <gtest/gtest.h>

using Zelk::QLMDataControl::GraphProfilingData;

TEST(GraphProfilingData, StatisticsFollowTheEntries)
{
    GraphProfilingData data;
    EXPECT_EQ(data.getTotalTime(), 0.0f);
    EXPECT_EQ(data.getMinTime(), 0.0f);
    EXPECT_EQ(data.getMaxTime(), 0.0f);
    EXPECT_TRUE(data.getNodeUids().isEmpty());
    data.setTime(7, 2.5f);
    data.setTime(9, 1.0f);
    EXPECT_EQ(data.getTotalTime(), 3.5f);
    EXPECT_EQ(data.getMinTime(), 1.0f);
    EXPECT_EQ(data.getMaxTime(), 2.5f);
    // Positive figures only: the minimum does not stay at 0.
    data.addTime(9, 2.0f);
    // addTime adds to the entry there: node 9 goes from 1.0 to 3.0, so the minimum passes to node
    // 7's 2.5.
    EXPECT_EQ(data.getMinTime(), 2.5f);
    EXPECT_EQ(data.getMaxTime(), 3.0f);
    EXPECT_EQ(data.getTime(11), 0.0f);
    EXPECT_EQ(data.getNodeUids().size(), 2) << "reading a missing entry makes none";
}

TEST(GraphProfilingData, MergeOverwritesTheOthersEntriesAndSignalsOnce)
{
    GraphProfilingData target;
    target.setTime(7, 2.5f);
    target.setTime(9, 1.0f);
    GraphProfilingData render;
    render.addTime(7, 1.5f);
    render.addTime(7, 2.5f);
    int told = 0;
    QObject::connect(&target, &GraphProfilingData::profilingDataChanged, [&told] { ++told; });
    target.mergeFrom(render);
    EXPECT_EQ(told, 1);
    // The render holds 1.5 + 2.5 = 4.0 for node 7, which replaces the target's 2.5 instead of
    // making 6.5. Node 9 has no entry in the render and keeps its 1.0.
    EXPECT_EQ(target.getTime(7), 4.0f);
    EXPECT_EQ(target.getTime(9), 1.0f);
    EXPECT_EQ(target.getTotalTime(), 5.0f);
}
