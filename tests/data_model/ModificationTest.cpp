/*
 * Checks that modifications of a document tree can be undone, redone, rolled back and merged
 * exactly. modify runs a lambda with a context that journals each edit, and it returns the command
 * that holds the journal. A lambda that returns false or throws has its edits reverted instead.
 * The tests compare the tree as XML text, as a list of uids or by object address, and read journal
 * sizes inside the lambda. Objects taken out of the tree stay alive as long as a command holds
 * them, which decides how long the pointers in the tests may be used.
 */
#include "TestModel.h"

#include "data/modification/HistoryScratch.h"
#include "data/xml/XmlDataWriter.h"

#include <gtest/gtest.h>

using namespace Zelk::Data;
using namespace TestModel;

namespace {

// Two equal snapshots mean equal written content, not the same objects. Tests that care about
// identity compare pointers as well.
QString snapshot(const BaseObject& object)
{
    QString text;
    XmlDataWriter writer(&text);
    writer.write(&object);
    return text;
}

std::vector<unsigned> uids(const Document& document)
{
    std::vector<unsigned> result;
    for (std::size_t i = 0; i < document.items.size(); ++i)
        result.push_back(document.items.itemAt(i)->uid.value());
    return result;
}

// The uid of each item equals its starting index, so a result of uids reads directly as a
// permutation of the original order. The union starts out holding a Note, so that replacing it has
// something to remove.
struct Modifications : ::testing::Test
{
    Modifications()
    {
        root.documents.pushBackWithoutHistory(doc);
        for (unsigned id : {0u, 1u, 2u, 3u})
            doc->items.pushBackWithoutHistory(new Item(id));
        doc->choice.setValueWithoutHistory(new Note);
    }
    Item* item(std::size_t index) { return doc->items.itemAt(index); }
    // The size is read inside the lambda, after the edits, because the context is at hand only
    // there. The result of the passed function goes on to modify, so its edits stay in the tree
    // when it returns true.
    std::size_t journalSize(const std::function<bool(ModificationContext&)>& function)
    {
        std::size_t size = 0;
        modify([&](ModificationContext& c) {
            const bool result = function(c);
            size = c.history().size();
            return result;
        });
        return size;
    }

    TreeRoot root;
    Document* doc = new Document;
    std::vector<Received> log;
};

// The items go from 0, 1, 2, 3 to 0, 2, 3 by the erase, to 7, 0, 2, 3 by the insert and to 7, 2,
// 3, 0 by the move, whose last argument is an offset: index 1 plus 2 gives index 3.
TEST_F(Modifications, undoAndRedoRestoreTheExactTree)
{
    Folder* folder = new Folder;
    folder->folders.pushBackWithoutHistory(new Folder);
    doc->folders.pushBackWithoutHistory(folder);
    Item* erased = item(1);
    BaseObject* oldNote = doc->choice.value();
    const QString before = snapshot(*doc);

    Item* inserted = new Item(7);
    auto* replacement = new Item(8);
    auto command = modify([&](ModificationContext& c) {
        doc->version.setValue(c, 3);
        doc->colour.setValue(c, {{0.5f, 1.f, -2.f}});
        doc->items.erase(c, erased);
        doc->items.insert(c, 0, inserted);
        doc->items.move(c, 1, 2);
        doc->choice.setValue(c, replacement);
        // Takes the inner folder out of its parent and puts it before that parent in the
        // document's list. Undo has to bring it back across two lists.
        ContainerListBase::moveToList(c, folder->folders, 0, doc->folders, 0);
        folder->name.setValue(c, "renamed");
        return true;
    });
    const QString after = snapshot(*doc);
    ASSERT_NE(before, after);
    EXPECT_EQ(uids(*doc), (std::vector<unsigned>{7, 2, 3, 0}));

    // The second round starts from a redone tree, which shows that redo leaves the journal ready
    // for another undo.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(command->undo());
        EXPECT_EQ(snapshot(*doc), before);
        EXPECT_EQ(item(1), erased); // the same objects come back, not copies
        EXPECT_EQ(erased->parent(), &doc->items);
        EXPECT_EQ(doc->choice.value(), oldNote);
        EXPECT_EQ(inserted->parent(), nullptr);
        EXPECT_TRUE(command->redo());
        EXPECT_EQ(snapshot(*doc), after);
        EXPECT_EQ(item(0), inserted);
        EXPECT_EQ(doc->choice.value(), replacement);
    }
}

TEST_F(Modifications, undoSendsTheInverseMessages)
{
    Recorder<1, 0xff> onList(log, "list");
    Recorder<1, 0xff> onUnion(log, "union");
    Recorder<1, 0xff> onUid(log, "uid");
    doc->items.addListener(&onList);
    doc->choice.addListener(&onUnion);
    item(0)->uid.addListener(&onUid);
    auto command = modify([&](ModificationContext& c) {
        item(0)->uid.setValue(c, 9);
        doc->items.pushBack(c, new Item(4));
        doc->choice.setValue(c, nullptr);
        return true;
    });
    // Drops the messages of the modification itself, so that only those sent by undo are compared.
    log.clear();
    EXPECT_TRUE(command->undo());
    // The list message is opened by the removal and keeps its place in the queue. Reverting the
    // uid of item(0) afterwards adds ChildModified to that same message, which is why the list
    // shows both bits and still comes before the uid.
    std::vector<std::pair<std::string, int>> received;
    for (const auto& r : log)
        received.emplace_back(r.tag, r.type);
    // Reverted newest first: the union gets its alternative back, the insertion becomes a
    // removal, the attribute its old value.
    EXPECT_EQ(received, (std::vector<std::pair<std::string, int>>{
                            {"union", Inserted}, {"list", Removed | ChildModified}, {"uid", ValueChanged}}));
}

TEST_F(Modifications, failedModificationLeavesTheTreeAsItWasAndTellsNoOne)
{
    Recorder<1, 0xff> onDocument(log, "doc");
    doc->addListener(&onDocument);
    const QString before = snapshot(*doc);
    DataPointerBox<Item> created;
    auto command = modify([&](ModificationContext& c) {
        auto* fresh = new Item(5);
        created = fresh;
        doc->items.pushBack(c, fresh);
        doc->items.erase(c, item(0));
        doc->items.move(c, 0, 1);
        // item(0) is no longer the erased item. After the erase and the move the list starts with
        // uid 2, so this edits an object that also changed its position, and the rollback must
        // revert the edits in reverse order.
        item(0)->uid.setValue(c, 11);
        doc->choice.setValue(c, new Item(6));
        doc->version.setValue(c, 2);
        return false;
    });
    EXPECT_EQ(snapshot(*doc), before);
    // Neither the edits nor their reversal reach the listener, although it takes every type used
    // here.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(created); // what the failed modification made is gone
    EXPECT_FALSE(command->hasUndoHistory());
    EXPECT_TRUE(command->undo()); // no-op
    EXPECT_EQ(snapshot(*doc), before);
    EXPECT_EQ(ModificationContext::current(), nullptr);
}

TEST_F(Modifications, exceptionInsideAModificationRollsBack)
{
    const QString before = snapshot(*doc);
    // The return after the throw is not reached. It gives the lambda the bool result that modify
    // expects.
    EXPECT_THROW(modify([&](ModificationContext& c) {
                     doc->items.clear(c);
                     doc->version.setValue(c, 4);
                     throw std::runtime_error("broken");
                     return true;
                 }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(*doc), before);
    EXPECT_EQ(ModificationContext::current(), nullptr);

    CommandDataModification empty({}, QStringLiteral("Empty"), {});
    // Here the command has no function to call, so the exception comes from the call itself. The
    // context must be taken down in this case too.
    EXPECT_THROW(empty.execute(), std::bad_function_call);
    EXPECT_EQ(ModificationContext::current(), nullptr);
}

// Covers both ways an object leaves the tree, an undone insertion and a removal that stands. In
// each case the command holds the object, and the handles turn empty when the command goes. The
// handle to the uid follows, since the attribute is part of its item.
TEST_F(Modifications, handlesReadEmptyOnceUndoOrRemovalDeletesTheObject)
{
    DataPointerBox<Item> fresh;
    DataPointerBox<BaseObject> freshUid;
    auto insertion = modify([&](ModificationContext& c) {
        auto* item = new Item(5);
        fresh = item;
        freshUid = &item->uid;
        return doc->items.pushBack(c, item);
    });
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->isInDataTree());
    EXPECT_TRUE(insertion->undo());
    ASSERT_TRUE(fresh); // the undo item holds it, outside the tree
    EXPECT_FALSE(fresh->isInDataTree());
    insertion.reset(); // dropping the command drops the branch
    EXPECT_FALSE(fresh);
    EXPECT_FALSE(freshUid);

    auto* folder = new Folder;
    folder->folders.pushBackWithoutHistory(new Folder);
    doc->folders.pushBackWithoutHistory(folder);
    DataPointerBox<Folder> inner(folder->folders.itemAt(0));
    auto removal = modify([&](ModificationContext& c) { return doc->folders.erase(c, folder); });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(inner->isInDataTree());
    removal.reset();
    EXPECT_FALSE(inner);
}

// An edit is folded into the newest journal item if that item belongs to the same attribute. Three
// edits of version in a row leave one item, while version, uid, version leave three.
TEST_F(Modifications, journalCollapsesRepeatedEditsOfOneAttribute)
{
    EXPECT_EQ(journalSize([&](ModificationContext& c) {
                  for (unsigned v : {5u, 6u, 7u})
                      doc->version.setValue(c, v);
                  return true;
              }),
              1u);
    EXPECT_EQ(journalSize([&](ModificationContext& c) {
                  doc->version.setValue(c, 1);
                  item(0)->uid.setValue(c, 1);
                  doc->version.setValue(c, 2);
                  return true;
              }),
              3u);
    EXPECT_EQ(journalSize([](ModificationContext&) { return true; }), 0u);

    auto command = modify([&](ModificationContext& c) {
        doc->version.setValue(c, 10);
        doc->version.setValue(c, 10); // same value still records
        doc->version.setValue(c, 11);
        return true;
    });
    EXPECT_TRUE(command->undo());
    // The folded item keeps the oldest value, so undo skips the intermediate 10 and returns to 2,
    // the value left by the second journalSize call above.
    EXPECT_EQ(doc->version.value(), 2u);
}

TEST_F(Modifications, commandsWithTheSameKeyMergeIntoOneStep)
{
    auto setVersion = [&](unsigned value, const QString& key) {
        return std::make_shared<CommandDataModification>(
            [this, value](ModificationContext& c) {
                doc->version.setValue(c, value);
                return true;
            },
            QStringLiteral("Set"), key);
    };
    auto first = setVersion(1, "datacontent");
    auto second = setVersion(2, "datacontent");
    // Matching keys are not enough: neither command has been executed yet, so there are no
    // journals to join.
    EXPECT_FALSE(first->canMergeWith(QSharedPointer<Zelk::Core::ICommand>(setVersion(3, "datacontent").get(),
                                                                          [](Zelk::Core::ICommand*) {})));
    first->execute();
    second->execute();
    // The commands belong to a std::shared_ptr. The deleter does nothing, so that the
    // QSharedPointer demanded by the interface does not delete them a second time.
    QSharedPointer<Zelk::Core::ICommand> newer(second.get(), [](Zelk::Core::ICommand*) {});
    ASSERT_TRUE(first->canMergeWith(newer));
    EXPECT_TRUE(first->mergeWith(newer));
    // One undo now covers both commands and takes version from 2 back to 0.
    EXPECT_TRUE(first->undo());
    EXPECT_EQ(doc->version.value(), 0u);
    EXPECT_TRUE(second->undo()); // its journal went to the first command
    EXPECT_EQ(doc->version.value(), 0u);

    auto plain = setVersion(5, QString());
    auto plainToo = setVersion(6, QString());
    plain->execute();
    plainToo->execute();
    QSharedPointer<Zelk::Core::ICommand> plainNewer(plainToo.get(), [](Zelk::Core::ICommand*) {});
    EXPECT_FALSE(plain->canMergeWith(plainNewer));
    EXPECT_FALSE(plain->mergeWith(plainNewer));
}

TEST_F(Modifications, mergeKeepsItemsThatTheLastItemCannotAbsorb)
{
    HistoryScratch older, newer;
    auto record = [](HistoryScratch& journal, std::function<void(ModificationContext&)> edit) {
        // The context writes into a journal that lives on the test's stack, hence the deleter that
        // does nothing. It ends with each call, so both journals are complete before they are
        // merged.
        ModificationContext context(std::shared_ptr<HistoryScratch>(&journal, [](HistoryScratch*) {}), false);
        edit(context);
    };
    record(older, [&](ModificationContext& c) { doc->version.setValue(c, 1); });
    record(newer, [&](ModificationContext& c) {
        doc->version.setValue(c, 2);        // absorbed
        item(0)->uid.setValue(c, 4);        // kept
        doc->version.setValue(c, 3);        // kept: follows another attribute's item
    });
    EXPECT_TRUE(older.mergeFrom(newer));
    // One item in older plus three from newer, less the one absorbed. The last version edit cannot
    // be folded because the uid item now stands at the end of the journal.
    EXPECT_EQ(older.size(), 3u);
    EXPECT_TRUE(newer.isEmpty());
}

TEST_F(Modifications, listEditsAndTheirRecords)
{
    // Returns the number of records and the journal size, both read before the context ends.
    // Callers expecting a refusal negate the result of the edit, so that the modification itself
    // still succeeds.
    auto changed = [&](std::function<bool(ModificationContext&)> edit) {
        std::size_t records = 0;
        std::size_t journal = 0;
        modify([&](ModificationContext& c) {
            const bool result = edit(c);
            records = c.items().size();
            journal = c.history().size();
            return result;
        });
        return std::make_pair(records, journal);
    };
    // Out-of-range or null moves record nothing.
    for (auto [index, offset] : std::vector<std::pair<std::size_t, int>>{{1, 0}, {0, -1}, {3, 1}, {4, -1}, {1, 3}})
        EXPECT_EQ(changed([&](ModificationContext& c) { return !doc->items.move(c, index, offset); }),
                  std::make_pair(std::size_t(0), std::size_t(0)))
            << index << " " << offset;
    EXPECT_EQ(uids(*doc), (std::vector<unsigned>{0, 1, 2, 3}));

    modify([&](ModificationContext& c) { return doc->items.move(c, 2, 1); });
    EXPECT_EQ(uids(*doc), (std::vector<unsigned>{0, 1, 3, 2}));
    // Moves uid 1 from index 1 to just before uid 2 at index 3, which turns 0, 1, 3, 2 into 0, 3,
    // 1, 2.
    modify([&](ModificationContext& c) {
        return doc->items.moveBefore(c, std::next(doc->items.begin(), 1), std::next(doc->items.begin(), 3));
    });
    EXPECT_EQ(uids(*doc), (std::vector<unsigned>{0, 3, 1, 2}));
    // Within one list the target index counts positions before the child is taken out. uid 3 goes
    // from index 1 to before index 3, and so ends up at index 2.
    modify([&](ModificationContext& c) { return ContainerListBase::moveToList(c, doc->items, 1, doc->items, 3); });
    EXPECT_EQ(uids(*doc), (std::vector<unsigned>{0, 1, 3, 2}));
    // An index equal to the size is valid and appends.
    modify([&](ModificationContext& c) { return doc->items.insert(c, 4, new Item(4)); });
    EXPECT_EQ(uids(*doc), (std::vector<unsigned>{0, 1, 3, 2, 4}));

    // A child that still has a parent is refused; an object of another list is not erased.
    Item* owned = item(0);
    EXPECT_EQ(changed([&](ModificationContext& c) { return !doc->items.pushBack(c, owned); }),
              std::make_pair(std::size_t(0), std::size_t(0)));
    Item stranger;
    EXPECT_EQ(changed([&](ModificationContext& c) { return !doc->items.erase(c, &stranger); }),
              std::make_pair(std::size_t(0), std::size_t(0)));

    // clear: one record per child, all at the first index; nothing on an empty list.
    Recorder<1, 16> onList(log, "list");
    doc->items.addListener(&onList);
    auto cleared = changed([&](ModificationContext& c) {
        doc->items.clear(c);
        for (const auto& record : c.items())
            EXPECT_EQ(record.oldIndex, 0u);
        return true;
    });
    // The five removals give five records but a single journal item. Each record has index 0
    // because the list has already lost the children before it.
    EXPECT_EQ(cleared, std::make_pair(std::size_t(5), std::size_t(1)));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].edits, "R5");
    EXPECT_EQ(changed([&](ModificationContext& c) {
                  doc->items.clear(c);
                  return true;
              }),
              std::make_pair(std::size_t(0), std::size_t(0)));
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Modifications, unionReplacementIsOneMessage)
{
    Recorder<1, 24> onUnion(log, "union");
    doc->choice.addListener(&onUnion);
    modify([&](ModificationContext& c) { return doc->choice.setValue(c, new Item(1)); });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, Removed | Inserted);
    EXPECT_EQ(log[0].edits, "R1 I1");

    // Setting null on a union that is already empty, or the value it already holds, is refused and
    // leaves no record. Compare an attribute, where setting an equal value still records.
    MetaBinder<ContainerUnion<Item, Note>, MetaTag<"u">> empty;
    modify([&](ModificationContext& c) {
        EXPECT_FALSE(empty.setValue(c, nullptr));
        EXPECT_FALSE(doc->choice.setValue(c, doc->choice.value()));
        EXPECT_EQ(c.items().size(), 0u);
        return true;
    });
}

TEST_F(Modifications, idsCountContextsAndNextId)
{
    EXPECT_FALSE(ModificationContext::currentId());
    // nextId advances the same counter that contexts draw from. The outer modification therefore
    // gets start + 1, the nested one shares it, and the next call returns start + 2.
    const std::uint64_t start = ModificationContext::nextId();
    std::vector<std::uint64_t> seen;
    modify([&](ModificationContext& c) {
        seen.push_back(*ModificationContext::currentId());
        EXPECT_EQ(c.id(), seen.back());
        modify([&](ModificationContext& nested) {
            seen.push_back(*ModificationContext::currentId());
            return &nested == &c;
        });
        return true;
    });
    seen.push_back(ModificationContext::nextId());
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{start + 1, start + 1, start + 2}));
    EXPECT_FALSE(ModificationContext::currentId());
}

TEST_F(Modifications, nestedCommandKeepsNoJournalAndItsFailureStaysInside)
{
    std::shared_ptr<CommandDataModification> nested;
    auto outer = modify([&](ModificationContext&) {
        nested = modify([&](ModificationContext& c) {
            doc->version.setValue(c, 8);
            return false; // only the nested execute fails
        });
        return true;
    });
    EXPECT_TRUE(outer->hasUndoHistory());
    EXPECT_FALSE(nested->hasUndoHistory());
    // A nested command has no journal of its own, so returning false reverts nothing and the 8
    // stays. The edit belongs to the outer command, whose undo takes it back to 0.
    EXPECT_EQ(doc->version.value(), 8u);
    EXPECT_TRUE(nested->undo());
    EXPECT_EQ(doc->version.value(), 8u);
    EXPECT_TRUE(outer->undo());
    EXPECT_EQ(doc->version.value(), 0u);
}

} // namespace
