/*
 * Runs short edit scripts on a list of letters and checks that mirrorIndexChanges() brings a
 * parallel list of strings to the same order. The final children and the script are built side by
 * side, while the mirror keeps its old state until the one call under test. Counters in the
 * callbacks check how many entries were destroyed and moved.
 */
#include "control/qlm/behaviors/MirrorIndexChanges.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using Zelk::Data::IndexChangeList;

namespace {

// One edit, applied both to the expected children and to the script.
struct Edit
{
    // For a move, the element ends at position + value: {Move, 0, 2} turns abcd into bcad. A
    // removal ignores value.
    enum Kind { Insert, Remove, Move } kind;
    int position;
    int value; // the inserted letter, or the move's offset
};

} // namespace

TEST(MirrorIndexChanges, TheMirrorFollowsTheListInEveryScript)
{
    struct Case
    {
        const char* name;
        std::vector<Edit> edits;
        int moves; // how often the mover is called
    };
    // Positions refer to the list as the preceding edits left it. In "two moves", abcd becomes
    // dabc, then the a at 1 goes to 2, giving dbac.
    const Case cases[] = {
        {"move towards the end", {{Edit::Move, 0, 2}}, 1},
        {"move towards the start", {{Edit::Move, 3, -2}}, 1},
        {"removal and insertion", {{Edit::Remove, 1, 0}, {Edit::Insert, 0, 'x'}}, 0},
        {"move then insertion after it", {{Edit::Move, 0, 2}, {Edit::Insert, 3, 'x'}}, 1},
        {"move, removal of another", {{Edit::Move, 0, 2}, {Edit::Remove, 3, 0}}, 1},
        {"two moves", {{Edit::Move, 3, -3}, {Edit::Move, 1, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> children{'a', 'b', 'c', 'd'};
        std::list<std::string> mirror{"a", "b", "c", "d"};
        IndexChangeList script;
        for (const Edit& edit : c.edits) {
            switch (edit.kind) {
            case Edit::Insert:
                children.insert(children.begin() + edit.position, static_cast<char>(edit.value));
                script.addInsertion(edit.position, 1);
                break;
            case Edit::Remove:
                children.erase(children.begin() + edit.position);
                script.addRemoval(edit.position, 1);
                break;
            case Edit::Move: {
                const char moved = children[static_cast<std::size_t>(edit.position)];
                children.erase(children.begin() + edit.position);
                // The element is already taken out here, so position + value is its final index
                // for both directions; {3, -2} puts d at 1, giving adbc.
                children.insert(children.begin() + edit.position + edit.value, moved);
                script.addMove(edit.position, edit.value);
                break;
            }
            }
        }
        std::vector<std::string> destroyed;
        int moves = 0;
        // The children are passed in their final state, the mirror in its initial one; the script
        // is what connects the two.
        Zelk::Data::mirrorIndexChanges(
            children, script, mirror, [](char child) { return std::string(1, child); },
            [&destroyed](const std::string& entry) { destroyed.push_back(entry); },
            [&moves](const std::string&, int from, int to) {
                ++moves;
                EXPECT_NE(from, to);
            });
        std::list<std::string> expected;
        for (char child : children)
            expected.emplace_back(1, child);
        EXPECT_EQ(mirror, expected) << script.toString();
        EXPECT_EQ(moves, c.moves);
        // Entries are destroyed for removals alone. A move that destroyed and recreated its entry
        // would give the right order but fail here.
        EXPECT_EQ(destroyed.size(), std::count_if(c.edits.begin(), c.edits.end(),
                                                  [](const Edit& edit) { return edit.kind == Edit::Remove; }));
    }
}
