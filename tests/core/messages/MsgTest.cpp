/*
 * Checks a tree of messages, each with a text, a type and shared children: how it is printed,
 * searched for its highest type, hashed, flattened and visited. Several tests start from the tree
 * of sampleTree, and several put null pointers among the children, because the walks have to skip
 * them. The last test covers the shared message list, whose content outlives a test, so it is
 * cleared before and after use.
 */
#include "core/messages/Msg.h"
#include "tests/support/QtPrint.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using Zelk::Core::Msg;
using Zelk::Core::MsgList;

namespace {

// P { D { M }, E }
QSharedPointer<Msg> sampleTree()
{
    auto root = QSharedPointer<Msg>::create("P");
    auto d = root->addChild("D", Msg::Important);
    d->addChild("M", Msg::Notice);
    root->addChild("E");
    return root;
}

} // namespace

TEST(Msg, DefaultMessageIsEmpty)
{
    const Msg msg;
    EXPECT_TRUE(msg.text.isEmpty());
    EXPECT_EQ(msg.type, Msg::Info);
    EXPECT_TRUE(msg.children.isEmpty());
    EXPECT_TRUE(msg.toString(3).isEmpty());
    EXPECT_TRUE(msg.getHash().isEmpty());
}

TEST(Msg, TextIndentsThreeSpacesPerLevel)
{
    EXPECT_EQ(sampleTree()->toString(3), "P\n   D\n      M\n   E");

    // An empty text writes no line but still counts as a level; null children are skipped.
    Msg root;
    root.children.append(nullptr);
    // "A" sits two levels below the root, so it gets 2 * 3 = 6 spaces although neither message
    // above it prints a line. "B" at level one gets 3.
    root.addChild("", Msg::Info)->addChild("A");
    root.addChild("B");
    EXPECT_EQ(root.toStringList(3), QStringList({"      A", "   B"}));
}

TEST(Msg, MaxTypeIsHighestInTree)
{
    Msg mixed("root", Msg::Info);
    // The higher type comes first, so taking the last child's type would fail here.
    mixed.addChild("a", Msg::Important);
    mixed.addChild("b", Msg::Notice);
    EXPECT_EQ(mixed.getMaxType(), Msg::Important);

    Msg deep;
    deep.children.append(nullptr);
    // The error lies three levels down while a direct child has only a warning, so the search has
    // to reach the whole depth.
    deep.addChild("x")->addChild("y")->addChild("z", Msg::Error);
    deep.addChild("w", Msg::Warning);
    EXPECT_EQ(deep.getMaxType(), Msg::Error);

    Msg withNull("r", Msg::Notice);
    withNull.children.append(nullptr);
    EXPECT_EQ(withNull.getMaxType(), Msg::Notice);
}

TEST(Msg, HashDependsOnTextsOnly)
{
    const QByteArray hash = sampleTree()->getHash();
    // A tree with texts gives 20 bytes, whereas the empty message in the first test gives an empty
    // array.
    EXPECT_EQ(hash.size(), 20);

    // Same texts in the same depth-first order, other types and nesting.
    Msg flat("P", Msg::Error);
    flat.addChild("D");
    flat.addChild("M", Msg::Warning);
    flat.addChild("E");
    EXPECT_EQ(flat.getHash(), hash);

    auto changed = sampleTree();
    changed->children[1]->text = "e";
    EXPECT_NE(changed->getHash(), hash);
}

TEST(Msg, AddChildAppendsDistinctChildrenInOrder)
{
    Msg root;
    // The pointer returned is the one stored in children, which is what lets callers chain
    // addChild to build deeper levels.
    auto first = root.addChild("1");
    auto second = root.addChild("2", Msg::Warning);
    EXPECT_NE(first, second);
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[0], first);
    EXPECT_EQ(root.children[1]->type, Msg::Warning);
}

TEST(Msg, AllChildrenArePreOrderWithoutNulls)
{
    auto root = sampleTree();
    // The null child comes first, so the walk has to go on after it. The root itself is not part
    // of the result: "P" is absent below.
    root->children.insert(0, nullptr);
    QList<QSharedPointer<Msg>> all;
    root->getAllChildren(all);
    QStringList texts;
    for (const auto& m : all)
        texts.append(m->text);
    EXPECT_EQ(texts, QStringList({"D", "M", "E"}));
}

TEST(Msg, VisitSkipsChildrenWhenFunctionReturnsFalse)
{
    auto root = sampleTree();
    root->children.append(nullptr);
    QStringList visited;
    // Returning false for "D" leaves out its child "M" but not its sibling "E".
    Msg::visit(root, [&](const Msg::ConstPtr& m) {
        visited.append(m->text);
        return m->text != "D";
    });
    EXPECT_EQ(visited, QStringList({"P", "D", "E"}));

    // An empty visitor throws as soon as it is called for a node. With a null root it is never
    // called, so the next line does not throw.
    EXPECT_THROW(Msg::visit(root, Msg::Visitor()), std::bad_function_call);
    EXPECT_NO_THROW(Msg::visit(Msg::ConstPtr(), Msg::Visitor()));
}

TEST(MsgList, CollectsFromThreadsAndKeepsEntriesOnGetAll)
{
    MsgList& list = MsgList::instance();
    list.clear();
    EXPECT_FALSE(list.hasMessages());

    std::thread worker([&] { list.add(QSharedPointer<Msg>::create("from worker")); });
    // Joining before the next add fixes the order, so the worker's message is the first entry.
    worker.join();
    list.addAll({QSharedPointer<Msg>::create("a"), QSharedPointer<Msg>::create("b")});

    QList<QSharedPointer<Msg>> out;
    list.getAll(out);
    // getAll appends to the output and leaves the list alone: three entries fetched twice make
    // six.
    list.getAll(out);
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out[0]->text, "from worker");
    EXPECT_EQ(out[2]->text, "b");
    EXPECT_TRUE(list.hasMessages());

    list.clear();
    EXPECT_FALSE(list.hasMessages());
}
