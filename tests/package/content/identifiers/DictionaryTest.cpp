// Uid indexes of content lists follow insertions, removals, moves and uid changes.

#include "tests/package/content/EditTestSupport.h"

#include "package/content/identifiers/Dictionary.h"
#include "package/content/graphs/Graph.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::ModificationContext;
using Index = Dictionary<CompNodes>;
using Uids = std::vector<unsigned int>;

namespace {

CompNode* node(unsigned int uid)
{
    auto* made = new CompNode;
    made->uid.setValueWithoutHistory(uid);
    return made;
}

struct Indexes : ::testing::Test
{
    Indexes()
    {
        graph = new Graph;
        live.package->content.pushBackWithoutHistory(graph);
    }
    CompNodes& nodes() { return graph->compNodes; }
    CompNode* at(std::size_t index) { return nodes().itemAt(index); }
    void fill(std::initializer_list<unsigned int> uids)
    {
        for (unsigned int uid : uids)
            nodes().pushBackWithoutHistory(node(uid));
    }

    LivePackage live;
    Graph* graph;
};

TEST_F(Indexes, AttachedOnFirstRequestAndOwnedByTheList)
{
    EXPECT_EQ(Index::findAttached(nodes()), nullptr);
    Index* index = Index::get(nodes());
    EXPECT_EQ(Index::get(nodes()), index);
    EXPECT_EQ(Index::findAttached(nodes()), index);
    EXPECT_TRUE(index->uids().empty());

    Zelk::Data::SecuredPtr<Index> watch(index);
    live.package->content.clearWithoutHistory();
    EXPECT_FALSE(watch);
}

TEST_F(Indexes, FollowInsertionsRemovalsAndUndo)
{
    fill({5, 0});
    Index* index = Index::get(nodes());
    EXPECT_EQ(index->uids(), (Uids{0, 5}));
    EXPECT_EQ(index->element(5), at(0));

    auto insert = modify([&](ModificationContext& context) {
        nodes().insert(context, 1, node(7));
        // Not before the modification delivers its messages.
        EXPECT_FALSE(index->contains(7));
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{0, 5, 7}));
    EXPECT_EQ(index->element(7), at(1));

    auto remove = modify([&](ModificationContext& context) { return nodes().erase(context, at(0)); });
    EXPECT_EQ(index->uids(), (Uids{0, 7}));
    remove->undo();
    EXPECT_EQ(index->uids(), (Uids{0, 5, 7}));
    EXPECT_EQ(index->element(5), at(0));
    insert->undo();
    EXPECT_EQ(index->uids(), (Uids{0, 5}));

    // Reader-style additions without history are not seen.
    nodes().pushBackWithoutHistory(node(9));
    EXPECT_FALSE(index->contains(9));
}

TEST_F(Indexes, MovesKeepEntriesAndLaterUidChangesPairTheRightItem)
{
    fill({1, 2, 3, 4});
    Index* index = Index::get(nodes());
    CompNode* first = at(0);
    CompNode* last = at(3);
    modify([&](ModificationContext& context) {
        nodes().move(context, 0, 3); // forward: source run before its destination
        nodes().move(context, 2, -2); // backward: destination run first
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{1, 2, 3, 4}));
    EXPECT_EQ(index->element(1), first);
    modify([&](ModificationContext& context) {
        first->uid.setValue(context, 10);
        last->uid.setValue(context, 40);
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{2, 3, 10, 40}));
    EXPECT_EQ(index->element(10), first);
    EXPECT_EQ(index->element(40), last);
}

TEST_F(Indexes, UidChangesAndDuplicates)
{
    fill({1, 1, 2});
    Index* index = Index::get(nodes());
    CompNode* original = at(0);
    CompNode* duplicate = at(1);
    EXPECT_EQ(index->element(1), original);

    // Removing one of two carriers leaves the uid taken by the other.
    modify([&](ModificationContext& context) { return nodes().erase(context, original); });
    EXPECT_TRUE(index->contains(1));
    EXPECT_EQ(index->element(1), duplicate);

    // Taking the uid of another item: the old uid leaves, the new one keeps its item.
    CompNode* two = at(1);
    modify([&](ModificationContext& context) {
        duplicate->uid.setValue(context, 2);
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{2}));
    EXPECT_EQ(index->element(2), two);
    // Giving it back its uid frees nothing that is still carried.
    modify([&](ModificationContext& context) {
        duplicate->uid.setValue(context, 6);
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{2, 6}));
    EXPECT_EQ(index->element(2), two);
}

TEST_F(Indexes, OneModificationThatInsertsAndRenumbers)
{
    fill({1, 2});
    Index* index = Index::get(nodes());
    CompNode* second = at(1);
    modify([&](ModificationContext& context) {
        nodes().insert(context, 0, node(3));
        second->uid.setValue(context, 20);
        nodes().erase(context, nodes().itemAt(1));
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{3, 20}));
    EXPECT_EQ(index->element(20), second);
}

TEST_F(Indexes, AnIndexMadeInsideAModificationSeesOnlyLaterChanges)
{
    fill({1});
    Index* index = nullptr;
    modify([&](ModificationContext& context) {
        nodes().pushBack(context, node(2));
        index = Index::get(nodes());
        nodes().pushBack(context, node(3));
        return true;
    });
    EXPECT_EQ(index->uids(), (Uids{1, 2, 3}));
    modify([&](ModificationContext& context) { return nodes().erase(context, nodes().itemAt(1)); });
    EXPECT_EQ(index->uids(), (Uids{1, 3}));
}

} // namespace
