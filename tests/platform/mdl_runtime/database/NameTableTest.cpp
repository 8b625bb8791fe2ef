#include "platform/mdl_runtime/src/database/NameTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace mdlrt;

namespace {

std::string nameOf(int i)
{
    return "mdl::m::s.f" + std::to_string(i) + "(::m::s)";
}

// The live entries in the table's order, as "name=value".
std::vector<std::string> listed(NameTable<int>& table)
{
    std::vector<std::string> entries;
    table.forEach([&entries](const auto& entry) { entries.push_back(entry.name + "=" + std::to_string(entry.value)); });
    return entries;
}

} // namespace

// A model map follows every add, erase and re-add over growths, reused removed slots and the
// compaction of removed entries; the table must find the same names and keep the order in
// which the live ones were added.
TEST(NameTableTest, FindsWhatAModelMapFindsThroughErasesGrowthAndCompaction)
{
    NameTable<int> table;
    std::map<std::string, int> model;
    std::vector<std::string> order; // of the live names, as added
    const auto add = [&](int i, int value) {
        const auto [slot, added] = table.tryEmplace(HashedName(nameOf(i)));
        ASSERT_EQ(added, model.count(nameOf(i)) == 0) << nameOf(i);
        if (added)
            order.push_back(nameOf(i));
        *slot = value;
        model[nameOf(i)] = value;
    };
    const auto erase = [&](int i) {
        ASSERT_EQ(table.erase(HashedName(nameOf(i))), model.erase(nameOf(i)) == 1) << nameOf(i);
        std::erase(order, nameOf(i));
    };
    for (int i = 0; i < 3000; ++i)
        add(i, i);
    for (int i = 0; i < 3000; i += 3)
        erase(i);
    erase(1); // again below: erased twice must answer false
    erase(1);
    for (int i = 0; i < 3000; i += 3)
        add(i, -i); // back after the names added before them
    for (int i = 0; i < 2900; ++i)
        if (i % 7 != 0)
            erase(i); // more removed than live: the next growth compacts
    for (int i = 3000; i < 6000; ++i)
        add(i, i);
    add(2999, 29990); // names held keep their places
    add(7, 70);

    EXPECT_EQ(table.size(), model.size());
    for (int i = 0; i < 6000; ++i) {
        const int* found = table.find(HashedName(nameOf(i)));
        const auto expected = model.find(nameOf(i));
        ASSERT_EQ(found != nullptr, expected != model.end()) << nameOf(i);
        if (found) {
            EXPECT_EQ(*found, expected->second) << nameOf(i);
        }
    }
    std::vector<std::string> expected;
    for (const std::string& name : order)
        expected.push_back(name + "=" + std::to_string(model.at(name)));
    EXPECT_EQ(listed(table), expected);
}

// A commit moves a transaction's changes out in their order, the table left empty and usable.
TEST(NameTableTest, DrainHandsOverTheLiveEntriesInOrderAndLeavesTheTableEmpty)
{
    NameTable<int> table;
    for (int i = 0; i < 100; ++i)
        *table.tryEmplace(HashedName(nameOf(i))).first = i;
    for (int i = 0; i < 100; i += 2)
        table.erase(HashedName(nameOf(i)));
    std::vector<int> taken;
    table.drain([&taken](auto& entry) { taken.push_back(entry.value); });
    std::vector<int> odd;
    for (int i = 1; i < 100; i += 2)
        odd.push_back(i);
    EXPECT_EQ(taken, odd);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(HashedName(nameOf(1))), nullptr);
    *table.tryEmplace(HashedName(nameOf(1))).first = 10;
    EXPECT_EQ(listed(table), std::vector<std::string>{nameOf(1) + "=10"});
}
