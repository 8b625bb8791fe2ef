#include "linker/passes/PassContext.h"

#include <gtest/gtest.h>

#include <array>

using namespace Dyx::Linker::Detail;

TEST(PassContext, StartsEmptyAndGivesEachGraphItsOwnVariableBase)
{
    std::array<uint64_t, 5> options{0, 255, 0, 255, 0x10000};
    LinkSettings settings(0x13, options.data(), nullptr);
    InputValueTable values;
    PassContext context(settings, values);
    EXPECT_EQ(context.graphCounter, 0x80000000u);
    EXPECT_EQ(context.mainStore.size(), 0x8000u);
    EXPECT_EQ(context.codeStore.total(), 0u);
    const ParameterCounters& counters = context.counters;
    const std::array<uint16_t, 5> start{counters.class0Words, counters.class1Words, counters.class2Words,
                                        counters.class3Words, counters.class1Base};
    EXPECT_EQ(start, (std::array<uint16_t, 5>{16, 0, 0, 0, 0}));

    context.beginGraph();
    context.counters.class1Words = 3; // the first graph's variables
    context.beginGraph();
    EXPECT_EQ(context.graphCounter, 0x80000002u);
    EXPECT_EQ(context.counters.class1Base, 3u) << "the second graph's variables follow the first's";

    EXPECT_EQ(context.findInput(42), nullptr);
    InputEntry& created = context.inputForReference(42);
    EXPECT_EQ(created.slot, 0u) << "an entry made for a reference has every field zero";
    EXPECT_EQ(created.row, 0);
    EXPECT_EQ(context.findInput(42), &created);
    EXPECT_EQ(context.findOutput(42), nullptr);
}
