#include "TestModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Zelk::Data;
using namespace TestModel;

TEST(SafeHandle, readsEmptyOnceTheTargetIsDestroyed)
{
    auto* item = new Item(1);
    DataPointerBox<Item> first(item);
    DataPointerBox<BaseObject> second(item);
    std::vector<DataPointerBox<Item>> many{first, first};
    DataPointerBox<Item> moved(std::move(first));
    ASSERT_EQ(first.get(), item); // a move links one more handle
    delete item;
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(moved);
    EXPECT_EQ(many[0].get(), nullptr);
    EXPECT_EQ(many[1].get(), nullptr);
    many.clear(); // destroying cleared handles is harmless
}

TEST(SafeHandle, assignmentRelinksOnlyWhenTheTargetChanges)
{
    Item a, b;
    DataPointerBox<Item> h1(&a), h2(&a);
    h1 = h1;
    h1 = h2;
    EXPECT_EQ(h1.get(), &a);
    DataPointerBox<Item> empty;
    h2 = empty;
    EXPECT_FALSE(h2);
    h2 = &b;
    EXPECT_EQ(h2.get(), &b);
    EXPECT_FALSE(h1 == h2);
    h1 = h2;
    EXPECT_TRUE(h1 == h2);
    {
        // Each handle is linked exactly once: destroying the old target leaves them alone.
        Item c;
        DataPointerBox<Item> h3(&c);
        h3 = &a;
        h3 = h1;
    }
    EXPECT_EQ(h1.get(), &b);
    EXPECT_EQ(h2.get(), &b);
}

namespace {

// The handles and listeners of one item, taken and given back one step at a time: 'h' a
// handle, 'H' the last handle goes, 'l' a listener, 'L' the last listener goes.
struct Watchers
{
    Item* item;
    std::vector<std::unique_ptr<DataPointerBox<Item>>> handles;
    std::vector<std::unique_ptr<ListenerBridge<1, 2>>> listeners;

    // False for any other step.
    bool apply(char step)
    {
        if (step == 'h') {
            handles.push_back(std::make_unique<DataPointerBox<Item>>(item));
        } else if (step == 'H') {
            handles.pop_back();
        } else if (step == 'l') {
            item->addListener(listeners.emplace_back(std::make_unique<ListenerBridge<1, 2>>()).get());
        } else if (step == 'L') {
            EXPECT_TRUE(item->removeListener(listeners.back().get()));
            listeners.pop_back();
        } else {
            return false;
        }
        return true;
    }
};

} // namespace

TEST(SafeHandle, handlesAndListenersOfOneObjectKeepEachOtherInAnyOrder)
{
    // An object keeps its handles and its listeners in one word; each case attaches them in
    // its own order and takes the last ones away again.
    for (const std::string steps : {"hl", "lh", "hll", "llh", "hlH", "lhL", "hlLH", "lhHL", "llhLLH", "hhlHlH", "lhlHL"}) {
        SCOPED_TRACE(steps);
        Watchers watchers{new Item(1), {}, {}};
        for (const char step : steps) {
            watchers.apply(step);
            for (const auto& handle : watchers.handles)
                EXPECT_EQ(handle->get(), watchers.item);
            for (const auto& listener : watchers.listeners)
                EXPECT_TRUE(watchers.item->hasListener(listener.get()));
            EXPECT_EQ(watchers.item->hasListeners(), !watchers.listeners.empty());
        }
        delete watchers.item;
        for (const auto& handle : watchers.handles)
            EXPECT_FALSE(*handle);
    }
}

TEST(SafeHandle, anItemKeepsItsParentAndFlagWhileHandlesAndListenersComeAndGo)
{
    // The parent shares the object's word with its handles and listeners until the first of
    // them comes and again after the last goes ('h', 'l', 'H', 'L' as above; 'i' finishes
    // the initialization of the whole tree meanwhile).
    for (const std::string steps : {"hH", "lL", "hiH", "liL", "hlHL", "hlLH", "lhiLH", "ihlLlH", "hhHiH"}) {
        SCOPED_TRACE(steps);
        Document document;
        auto* item = new Item(1);
        document.items.pushBackWithoutHistory(item);
        Watchers watchers{item, {}, {}};
        bool finished = false;
        for (const char step : steps) {
            if (!watchers.apply(step) && step == 'i') {
                document.propagateInitializationFinishedToChildren();
                finished = true;
            }
            EXPECT_EQ(item->parent(), &document.items);
            EXPECT_EQ(item->uid.parent(), item);
            EXPECT_EQ(item->isInitializationFinished(), finished);
            EXPECT_EQ(item->hasListeners(), !watchers.listeners.empty());
        }
    }
}

TEST(ObjectTree, isInDataTreeFollowsParentsToTheRoot)
{
    TreeRoot root;
    auto* document = new Document;
    root.documents.pushBackWithoutHistory(document);
    auto* folder = new Folder;
    document->folders.pushBackWithoutHistory(folder);
    EXPECT_TRUE(root.isInDataTree());
    EXPECT_TRUE(folder->isInDataTree());
    EXPECT_TRUE(document->version.isInDataTree());

    Document detached;
    EXPECT_FALSE(detached.isInDataTree());
    EXPECT_FALSE(detached.version.isInDataTree());

    std::vector<DataPointerBox<BaseObject>> boxes;
    EXPECT_TRUE(areAllSet(boxes));
    EXPECT_TRUE(areAllInDataTree(boxes));
    boxes.emplace_back(folder);
    EXPECT_TRUE(areAllInDataTree(boxes));
    boxes.emplace_back(&detached);
    EXPECT_TRUE(areAllSet(boxes));
    EXPECT_FALSE(areAllInDataTree(boxes));
    boxes.emplace_back();
    EXPECT_FALSE(areAllSet(boxes));

    EXPECT_EQ(findAncestor<Document>(folder), document);
    EXPECT_EQ(findAncestor<Folder>(folder), folder);
    EXPECT_EQ(findAncestor<Item>(folder), nullptr);
}

TEST(ObjectTree, initialisationFlagReachesTheWholeBranch)
{
    Document document;
    auto* folder = new Folder;
    folder->folders.pushBackWithoutHistory(new Folder);
    document.folders.pushBackWithoutHistory(folder);
    document.choice.setValueWithoutHistory(new Note);
    EXPECT_FALSE(folder->isInitializationFinished());

    document.propagateInitializationFinishedToChildren();
    std::function<void(const BaseObject*)> check = [&](const BaseObject* object) {
        EXPECT_TRUE(object->isInitializationFinished()) << object->meta().name.toStdString();
        object->forEachChild([&](BaseObject* child) {
            check(child);
            return false;
        });
    };
    check(&document);

    // Adopting a child whose flag differs sets it on the new branch.
    auto* late = new Folder;
    late->folders.pushBackWithoutHistory(new Folder);
    document.folders.pushBackWithoutHistory(late);
    check(late);
}
