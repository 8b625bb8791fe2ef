#include "data/listener/IndexChangeList.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

using Zelk::Data::IndexChangeList;

namespace {

using Edit = std::function<void(IndexChangeList&)>;

Edit ins(int position, int count) { return [=](IndexChangeList& l) { l.addInsertion(position, count); }; }
Edit rem(int position, int count) { return [=](IndexChangeList& l) { l.addRemoval(position, count); }; }
Edit mod(int position, int count) { return [=](IndexChangeList& l) { l.addModification(position, count); }; }
Edit mov(int position, int offset) { return [=](IndexChangeList& l) { l.addMove(position, offset); }; }

IndexChangeList build(const std::vector<Edit>& edits)
{
    IndexChangeList list;
    for (const Edit& edit : edits)
        edit(list);
    return list;
}

// Applies edits to a real sequence; new elements are numbered from 100.
std::vector<int> applyToSequence(std::vector<int> sequence, const std::vector<std::tuple<char, int, int>>& edits)
{
    int fresh = 100;
    for (auto [kind, position, value] : edits) {
        if (kind == 'i')
            for (int i = 0; i < value; ++i)
                sequence.insert(sequence.begin() + position + i, fresh++);
        else if (kind == 'r')
            sequence.erase(sequence.begin() + position, sequence.begin() + position + value);
        else if (kind == 'm') {
            const int element = sequence[position];
            sequence.erase(sequence.begin() + position);
            sequence.insert(sequence.begin() + position + value, element);
        }
    }
    return sequence;
}

// Reads the change list as described: old elements of K, R, M, F walk the old sequence;
// K, I, M, T build the new one (a T takes its partner F's element).
std::vector<int> replay(const IndexChangeList& list, const std::vector<int>& old)
{
    std::vector<const IndexChangeList::Run*> runs;
    for (const auto& run : list.runs())
        runs.push_back(&run);
    // Old element of each F run.
    std::vector<int> fromElement(runs.size(), -1);
    std::size_t o = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto k = runs[i]->kind;
        if (k == IndexChangeList::MovedFrom)
            fromElement[i] = old.at(o);
        if (k != IndexChangeList::Inserted && k != IndexChangeList::MovedTo)
            o += runs[i]->length;
    }
    std::vector<int> result;
    std::size_t cursor = 0;
    int fresh = 100;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& run = *runs[i];
        switch (run.kind) {
        case IndexChangeList::Keep:
        case IndexChangeList::Modified:
            for (int n = 0; n < run.length; ++n)
                result.push_back(old.at(cursor++));
            break;
        case IndexChangeList::Removed:
        case IndexChangeList::MovedFrom:
            cursor += run.length;
            break;
        case IndexChangeList::Inserted:
            for (int n = 0; n < run.length; ++n)
                result.push_back(fresh++);
            break;
        case IndexChangeList::MovedTo: {
            const auto partner = static_cast<std::size_t>(static_cast<int>(i) + run.partner);
            EXPECT_EQ(runs.at(partner)->kind, IndexChangeList::MovedFrom);
            EXPECT_EQ(runs.at(partner)->partner, -run.partner);
            result.push_back(fromElement.at(partner));
            break;
        }
        }
    }
    while (cursor < old.size())
        result.push_back(old[cursor++]);
    return result;
}

} // namespace

TEST(IndexChangeList, runsOfSingleAndCombinedEdits)
{
    struct Case
    {
        std::vector<Edit> edits;
        const char* runs;
    } cases[] = {
        {{ins(2, 1)}, "K2 I1"},
        {{rem(2, 2)}, "K2 R2"},
        {{mov(2, 1)}, "K2 F1(+2) K1 T1(-2)"},
        {{mov(5, -3)}, "K2 T1(+2) K3 F1(-2)"},
        {{ins(2, 2), ins(2, 1)}, "K2 I3"},
        {{ins(2, 2), ins(4, 1)}, "K2 I2 I1"},
        {{ins(2, 1), rem(2, 1)}, "K2"},
        {{rem(3, 1), rem(2, 1)}, "K2 R2"},
        {{rem(2, 1), rem(2, 1)}, "K2 R1 R1"},
        {{mov(2, 2), rem(4, 1)}, "K2 R1 K2"},
        {{mov(2, 2), mov(4, -4)}, "T1(+2) K2 F1(-2) K2"},
        {{mod(2, 3), ins(3, 1)}, "K2 M1 I1 M2"},
        {{mod(10, 2)}, "K10 M2"},
        {{rem(0, 1), ins(0, 1)}, "R1 I1"},
        // A removal reaching over a moved-away element keeps the old order readable.
        {{mov(2, 2), rem(1, 2)}, "K1 R1 F1(+3) R1 K1 T1(-3)"},
        // Moving an element this list inserted keeps it an insertion.
        {{ins(1, 1), mov(1, 2)}, "K1 K2 I1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build(c.edits).toString(), c.runs) << c.runs;
}

TEST(IndexChangeList, mergeAppendsALaterList)
{
    IndexChangeList list = build({ins(2, 1)});
    list.merge(build({rem(5, 1)}));
    EXPECT_EQ(list.toString(), "K2 I1 K2 R1");

    IndexChangeList moves = build({mov(0, 3)});
    moves.merge(build({mov(1, 2)}));
    EXPECT_EQ(moves.toString(), build({mov(0, 3), mov(1, 2)}).toString());

    EXPECT_EQ(IndexChangeList(3).toString(), "I3");
    EXPECT_TRUE(IndexChangeList(0).isEmpty());
}

// The runs must describe how the old sequence became the new one, whatever the edits.
TEST(IndexChangeList, runsReplayTheEditsOnARealSequence)
{
    using Steps = std::vector<std::tuple<char, int, int>>;
    const Steps scripts[] = {
        {{'i', 2, 1}, {'r', 0, 2}, {'m', 1, 3}},
        {{'m', 0, 5}, {'m', 5, -5}, {'r', 3, 2}},
        {{'m', 2, 2}, {'r', 1, 2}, {'i', 0, 2}},
        {{'r', 4, 1}, {'m', 0, 3}, {'i', 3, 1}, {'m', 3, -2}},
        {{'m', 6, -6}, {'m', 0, 6}},
        {{'i', 7, 2}, {'m', 8, -8}, {'r', 0, 1}},
    };
    std::vector<int> old(8);
    std::iota(old.begin(), old.end(), 0);
    for (const Steps& steps : scripts) {
        IndexChangeList list;
        for (auto [kind, position, value] : steps) {
            if (kind == 'i')
                list.addInsertion(position, value);
            else if (kind == 'r')
                list.addRemoval(position, value);
            else
                list.addMove(position, value);
        }
        const std::vector<int> expected = applyToSequence(old, steps);
        const std::vector<int> replayed = replay(list, old);
        // Inserted elements carry fresh numbers in both; compare shapes and old elements.
        ASSERT_EQ(replayed.size(), expected.size()) << list.toString();
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (expected[i] < 100)
                EXPECT_EQ(replayed[i], expected[i]) << list.toString() << " at " << i;
            else
                EXPECT_GE(replayed[i], 100) << list.toString() << " at " << i;
    }
}

// Each run kind is given where it stands in the new children: places are taken by kept,
// inserted, modified and moved-here elements, none by removed and moved-away ones.
TEST(IndexChangeList, walkNewOrderGivesEachRunItsPlaceInTheNewChildren)
{
    const IndexChangeList list = build({mov(2, 1), ins(0, 2), rem(6, 1), mod(6, 1)});
    ASSERT_EQ(list.toString(), "I2 K2 F1(+2) K1 T1(-2) R1 M1");
    std::vector<std::pair<int, int>> walked; // kind, first place
    list.walkNewOrder([&](const IndexChangeList::Run& run, int first) { walked.emplace_back(run.kind, first); });
    const std::vector<std::pair<int, int>> expected = {{IndexChangeList::Inserted, 0},  {IndexChangeList::Keep, 2},
                                                       {IndexChangeList::MovedFrom, 4}, {IndexChangeList::Keep, 4},
                                                       {IndexChangeList::MovedTo, 5},   {IndexChangeList::Removed, 6},
                                                       {IndexChangeList::Modified, 6}};
    EXPECT_EQ(walked, expected);
    // The places agree with the sequence the script builds.
    const std::vector<int> after = replay(list, {0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(after, (std::vector<int>{100, 101, 0, 1, 3, 2, 5, 6}));
}
