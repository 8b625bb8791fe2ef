#include "TestModel.h"

#include <gtest/gtest.h>

using namespace TestModel;

namespace {

// Logs its own destruction, to check deletion order.
struct Tracked : Item
{
    Tracked(std::vector<unsigned>& log, unsigned id) : Item(id), log(log) {}
    ~Tracked() override { log.push_back(uid.value()); }
    std::vector<unsigned>& log;
};

} // namespace

TEST(Containers, structIsDefinedWhenAnyMemberIs)
{
    Document document;
    EXPECT_FALSE(document.isDefined());
    document.enabled.setValueWithoutHistory(false); // away from its default of true
    EXPECT_TRUE(document.isDefined());

    Document withList;
    withList.items.pushBackWithoutHistory(new Item);
    EXPECT_TRUE(withList.items.isDefined());
    EXPECT_TRUE(withList.isDefined());

    Document withUnion;
    withUnion.choice.setValueWithoutHistory(new Note);
    EXPECT_TRUE(withUnion.isDefined());
}

TEST(Containers, membersAreAdoptedInDeclarationOrder)
{
    Document document;
    std::vector<std::string> names;
    document.forEachChild([&](BaseObject* member) {
        EXPECT_EQ(member->parent(), &document);
        names.push_back(member->meta().name.toStdString());
        return false;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"version", "enabled", "colour", "file", "items", "choice", "folders"}));
    EXPECT_TRUE(document.file.meta().optional);
    EXPECT_EQ(document.file.meta().converterMask, FilePathConversion);
    EXPECT_FALSE(document.items.meta().optional);

    // The walk stops at the first true.
    int visited = 0;
    EXPECT_TRUE(document.forEachChild([&](BaseObject*) { return ++visited == 2; }));
    EXPECT_EQ(visited, 2);
}

TEST(Containers, createChildMatchesElementNamesExactly)
{
    Document document;
    std::unique_ptr<BaseObject> item(document.items.createChild(u"item"));
    EXPECT_NE(dynamic_cast<Item*>(item.get()), nullptr);
    EXPECT_EQ(item->parent(), nullptr);
    EXPECT_EQ(document.items.createChild(u"Item"), nullptr);
    EXPECT_EQ(document.items.createChild(u"note"), nullptr);

    std::unique_ptr<BaseObject> note(document.choice.createChild(u"note"));
    EXPECT_NE(dynamic_cast<Note*>(note.get()), nullptr);
    std::unique_ptr<BaseObject> alternative(document.choice.createChild(u"item"));
    EXPECT_NE(dynamic_cast<Item*>(alternative.get()), nullptr);
    EXPECT_EQ(document.choice.createChild(u"folder"), nullptr);

    MetaBinder<ContainerList<BaseObject>, MetaTag<"abstract">> abstractItems;
    EXPECT_EQ(abstractItems.createChild(u"item"), nullptr);
}

TEST(Containers, destructionDeletesItemsFrontToBack)
{
    std::vector<unsigned> log;
    {
        Document document;
        for (unsigned id : {1u, 2u, 3u})
            document.items.pushBackWithoutHistory(new Tracked(log, id));
        document.choice.setValueWithoutHistory(new Tracked(log, 9));
        document.choice.setValueWithoutHistory(new Tracked(log, 10)); // replaces and deletes 9
        EXPECT_EQ(log, (std::vector<unsigned>{9}));
    }
    EXPECT_EQ(log, (std::vector<unsigned>{9, 10, 1, 2, 3})); // members go in reverse order
}

TEST(Containers, plainEditsRefuseChildrenThatHaveAParent)
{
    Document a, b;
    auto* item = new Item(1);
    a.items.pushBackWithoutHistory(item);
    EXPECT_EQ(b.items.pushBackWithoutHistory(item), b.items.end());
    b.choice.setValueWithoutHistory(item);
    EXPECT_EQ(b.choice.value(), nullptr);
    EXPECT_EQ(item->parent(), &a.items);
    EXPECT_EQ(a.items.indexOf(item), 0);
    EXPECT_EQ(b.items.indexOf(item), -1);
}
