#include "TestModel.h"

#include "data/container/ItemPositions.h"
#include "data/modification/HistoryScratch.h"

#include <gtest/gtest.h>

#include <algorithm>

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

namespace {

// A list that answers positions from an index beside its items.
struct IndexedItems : ContainerList<Item>
{
    std::int64_t indexOf(const BaseObject* child) const override { return positions.find(*this, child); }

protected:
    void changed() override { positions.invalidate(); }

private:
    Zelk::Data::ItemPositions positions;
};

} // namespace

// The index follows every kind of edit, also across the size below which the list is scanned
// (an index kept from before a shrink would answer old positions after the list grows again).
TEST(Containers, indexedPositionsFollowEveryEdit)
{
    MetaBinder<IndexedItems, MetaTag<"items">> list;
    Zelk::Data::ModificationContext context(std::make_shared<Zelk::Data::HistoryScratch>(), false);
    Item outsider;
    const auto positionsAreTheOrder = [&list, &outsider] {
        std::int64_t position = 0;
        for (const BaseObject* item : list)
            if (list.indexOf(item) != position++)
                return false;
        return list.indexOf(&outsider) == -1;
    };
    const auto grow = [&list](unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            list.pushBackWithoutHistory(new Item(i));
    };
    const struct
    {
        const char* what;
        std::function<void()> edit;
        bool deletesItems; // the plain twins delete what they take out
    } steps[] = {
        {"70 items", [&] { grow(70); }, false},
        {"one inserted at the front", [&] { list.insert(context, 0, new Item(100)); }, false},
        {"one moved to the back", [&] { list.move(context, 0, 70); }, false},
        {"one erased", [&] { list.eraseCount(context, 0, 1); }, false},
        {"shrunk to 10", [&] { list.eraseCount(context, 0, list.size() - 10); }, false},
        {"grown to 80 again", [&] { grow(70); }, false},
        {"the front one taken out without history", [&] { list.eraseWithoutHistory(list.begin()); }, true},
        {"cleared", [&] { list.clearWithoutHistory(); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        BaseObject* front = list.empty() || step.deletesItems ? nullptr : *list.begin();
        step.edit();
        EXPECT_TRUE(positionsAreTheOrder());
        if (front && std::find(list.begin(), list.end(), front) == list.end()) {
            EXPECT_EQ(list.indexOf(front), -1);
        }
    }
}
