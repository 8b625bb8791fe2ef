/*
 * Attaches listeners to the objects of a small document tree, edits the tree inside modify and
 * checks what was delivered and in which order. Edits made in the lambda gather into pending
 * messages on the touched objects and their ancestors, and the listeners are called after the
 * lambda has returned. Recorders append to one shared log, so its sequence is the delivery order
 * across objects. Among waiting messages, the listener with the lower first template argument is
 * served first. A listener may die before the object it watches, and several tests check what is
 * left on the object then.
 */
#include "TestModel.h"

#include <gtest/gtest.h>

using namespace Zelk::Data;
using namespace TestModel;

namespace {

// The tree holds one document with items of uid 1, 2 and 3, so item(i) starts with uid i + 1.
// Listeners that are locals of a test are destroyed before root and log, because the test body
// ends before the fixture's members go.
struct Fixture : ::testing::Test
{
    // The calls without history suit the set-up: they take no ModificationContext, which the tests
    // get from modify, and they leave no step to undo.
    Fixture()
    {
        auto* document = new Document;
        root.documents.pushBackWithoutHistory(document);
        doc = document;
        for (unsigned id : {1u, 2u, 3u})
            doc->items.pushBackWithoutHistory(new Item(id));
    }
    // The index is the current position, not an identity. After an erase the same index names the
    // following item, so a test that erases an item and still needs it takes the pointer first.
    Item* item(std::size_t index) { return doc->items.itemAt(index); }

    TreeRoot root;
    // Borrowed: the constructor hands the document to root.documents, and the fixture does not
    // delete it.
    Document* doc;
    std::vector<Received> log;
};

using Listeners = Fixture;
using Delivery = Fixture;

TEST_F(Listeners, changeIsSeenByTheObjectAndAsChildModifiedAbove)
{
    // All four recorders have the same first argument, so the log shows the plain queue order: the
    // edited attribute first, then its ancestors from the nearest outwards.
    Recorder<1, 2> onAttribute(log, "uid");
    Recorder<1, 1> onItem(log, "item");
    Recorder<1, 1> onList(log, "list");
    Recorder<1, 31> onDocument(log, "doc");
    item(1)->uid.addListener(&onAttribute);
    item(1)->addListener(&onItem);
    doc->items.addListener(&onList);
    doc->addListener(&onDocument);

    modify([&](ModificationContext& c) {
        item(1)->uid.setValue(c, 7);
        item(1)->uid.setValue(c, 8);
        return true;
    });
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].tag, "uid");
    EXPECT_EQ(log[0].type, ValueChanged);
    EXPECT_EQ(log[0].items, 2u); // two edits, one merged message
    EXPECT_EQ(log[1].tag, "item");
    EXPECT_EQ(log[1].type, ChildModified);
    EXPECT_EQ(log[1].edits, "M1"); // uid is the item's first member
    EXPECT_EQ(log[2].tag, "list");
    EXPECT_EQ(log[2].edits, "K1 M1"); // through the item at index 1
    EXPECT_EQ(log[3].tag, "doc");
    EXPECT_EQ(log[3].type, ChildModified);
    EXPECT_EQ(log[3].edits, "K4 M1"); // items is the document's fifth member
    // The number of edits is carried up the tree. The document's message names one changed child,
    // yet it still counts both setValue calls.
    EXPECT_EQ(log[3].items, 2u);
}

// The list starts as uids 1, 2, 3, becomes 2, 3 after the erase and 2, 9, 3 after the insert.
// Against the old list that reads as remove one, keep one, insert one: "R1 K1 I1". The unchanged
// tail, here uid 3, is not written.
TEST_F(Listeners, eraseThenInsertMergeIntoOneMessage)
{
    Recorder<1, 24> onList(log, "list");
    doc->items.addListener(&onList);
    modify([&](ModificationContext& c) {
        doc->items.erase(c, item(0));
        doc->items.insert(c, 1, new Item(9));
        return true;
    });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, Removed | Inserted);
    EXPECT_EQ(log[0].edits, "R1 K1 I1");
    EXPECT_EQ(log[0].items, 2u);
}

// The erase replaces what was pending. The uid already had a ValueChanged message from setValue,
// but once its item is erased that message reads Deleted, so onValue hears nothing of the new
// value 5.
TEST_F(Listeners, deletionIsRecordedWhateverTheMaskAndEmptiesOtherBits)
{
    Recorder<1, 4> onDeleted(log, "deleted");
    Recorder<1, 2> onValue(log, "value");
    Recorder<1, 0> deaf(log, "deaf");
    Item* victim = item(2);
    victim->addListener(&onDeleted);
    victim->addListener(&deaf);
    victim->uid.addListener(&onValue);
    const DataMessage* pendingOnVictim = nullptr;
    // The returned command has to be held. It owns the erased item, and victim is still read after
    // modify has returned; dropping the command would delete the item before those checks.
    std::shared_ptr<CommandDataModification> command = modify([&](ModificationContext& c) {
        victim->uid.setValue(c, 5);
        doc->items.erase(c, victim);
        pendingOnVictim = victim->pendingMessage();
        EXPECT_TRUE(pendingOnVictim && pendingOnVictim->type == Deleted);
        EXPECT_EQ(victim->uid.pendingMessage()->type, Deleted);
        return true;
    });
    // Only the listener that takes deletions hears of it; the others are detached afterwards.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].tag, "deleted");
    EXPECT_EQ(log[0].type, Deleted);
    EXPECT_TRUE(victim->listenerEntries().empty());
    EXPECT_TRUE(victim->uid.listenerEntries().empty());
}

// Attached as 3, 1, 3, 2, the listeners are called as 1, 2, 3, 3. The two with equal priority keep
// the order in which they were attached, hence "3a" before "3b".
TEST_F(Listeners, entriesKeepPriorityThenAttachmentOrder)
{
    Recorder<3, 2> a(log, "3a"), c(log, "3b");
    Recorder<1, 2> b(log, "1");
    Recorder<2, 2> d(log, "2");
    auto& uid = item(0)->uid;
    // The element type is spelled out because the four recorders are different template instances,
    // and no common pointer type can be deduced from their addresses.
    for (ListenerBase* listener : std::initializer_list<ListenerBase*>{&a, &b, &c, &d})
        uid.addListener(listener);
    modify([&](ModificationContext& context) {
        uid.setValue(context, 4);
        return true;
    });
    std::vector<std::string> order;
    for (const auto& r : log)
        order.push_back(r.tag);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3a", "3b"}));

    // Attaching is counted, not ignored as a duplicate. b now has two entries, so it takes two
    // removals until hasListener turns false, and a third removal finds nothing and returns false.
    uid.addListener(&b);
    EXPECT_TRUE(uid.removeListener(&b));
    EXPECT_TRUE(uid.hasListener(&b));
    EXPECT_TRUE(uid.removeListener(&b));
    EXPECT_FALSE(uid.hasListener(&b));
    EXPECT_FALSE(uid.removeListener(&b));
}

TEST_F(Listeners, lateJoinerReceivesOnlyLaterChanges)
{
    Recorder<1, 2> early(log, "early");
    Recorder<1, 2> late(log, "late");
    auto& uid = item(0)->uid;
    uid.addListener(&early);
    modify([&](ModificationContext& c) {
        uid.setValue(c, 1);
        // The uid already has a pending message with one edit when late is attached. The two
        // listeners therefore need different messages for the same object: early gets both edits
        // in one message, late gets one with the second edit alone.
        uid.addListener(&late);
        uid.setValue(c, 2);
        return true;
    });
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].items, 2u);
    EXPECT_EQ(log[1].tag, "late");
    EXPECT_EQ(log[1].items, 1u);

    // The next modification takes the ordinary path again.
    log.clear();
    modify([&](ModificationContext& c) {
        uid.setValue(c, 3);
        return true;
    });
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].items, 1u);
}

// Holder is created with new and not deleted here, so the dying Item has to delete it. notOwned
// lives on the stack and must be left alone by the same destructor; it is attached to another
// object further down.
TEST_F(Listeners, ownedListenersDieWithTheirObject)
{
    struct Holder : ListenerDeaf
    {
        explicit Holder(bool& dead) : dead(dead) {}
        ~Holder() override { dead = true; }
        bool& dead;
    };
    bool dead = false;
    Recorder<1, 2> notOwned(log, "kept");
    {
        Item item;
        item.addListener(new Holder(dead));
        item.addListener(&notOwned);
    }
    EXPECT_TRUE(dead);

    // A listener destroyed while attached leaves a dead entry that nothing calls.
    auto* gone = new Recorder<1, 2>(log, "gone");
    item(0)->uid.addListener(gone);
    delete gone;
    modify([&](ModificationContext& c) {
        item(0)->uid.setValue(c, 1);
        return true;
    });
    EXPECT_TRUE(log.empty());
    item(0)->uid.addListener(&notOwned); // attaching sweeps the dead entry
    // Without the sweep the count would be two, the dead entry and the new one.
    EXPECT_EQ(item(0)->uid.listenerEntries().size(), 1u);
}

TEST_F(Listeners, listenerOfKindIsFoundOnlyWhileAttachedAndAlive)
{
    // The kinds are empty because just their type matters: listenerKey turns each into a key that
    // can be compared, and KindB serves as a key under which nothing was attached.
    struct KindA
    {
    };
    struct KindB
    {
    };
    const void* a = listenerKey<KindA>();
    Recorder<1, 2> first(log, "first");
    Recorder<1, 2> plain(log, "plain");
    Item& target = *item(0);
    target.addListener(&plain); // attached without a kind: found by none
    EXPECT_EQ(target.listenerOfKind(a), nullptr);
    target.addListener(&first, a);
    EXPECT_EQ(target.listenerOfKind(a), &first);
    EXPECT_EQ(target.listenerOfKind(listenerKey<KindB>()), nullptr);
    // A kind is looked up on one object. Attaching under it to item(0) makes nothing visible on
    // item(1).
    EXPECT_EQ(item(1)->listenerOfKind(a), nullptr);

    EXPECT_TRUE(target.removeListener(&first));
    EXPECT_EQ(target.listenerOfKind(a), nullptr);

    auto* dying = new Recorder<1, 2>(log, "dying");
    target.addListener(dying, a);
    // The listener is destroyed without being removed first, so the lookup must not return the
    // stale address that was attached under this key.
    delete dying;
    EXPECT_EQ(target.listenerOfKind(a), nullptr);

    target.addListener(&first, a);
    target.removeAllListeners();
    EXPECT_EQ(target.listenerOfKind(a), nullptr);
    EXPECT_TRUE(target.listenerEntries().empty());
}

// Priority is compared across all waiting messages before the object is considered. Serving one
// object after the other would give A0, A2, B1, B2. Among the two listeners with priority 2, A2
// goes first because its object was edited first.
TEST_F(Delivery, followsPriorityAcrossObjectsThenQueueOrder)
{
    Recorder<0, 2> a0(log, "A0");
    Recorder<2, 2> a2(log, "A2");
    Recorder<1, 2> b1(log, "B1");
    Recorder<2, 2> b2(log, "B2");
    item(0)->uid.addListener(&a0);
    item(0)->uid.addListener(&a2);
    item(1)->uid.addListener(&b1);
    item(1)->uid.addListener(&b2);
    modify([&](ModificationContext& c) {
        item(0)->uid.setValue(c, 1); // touched first
        item(1)->uid.setValue(c, 1);
        return true;
    });
    std::vector<std::string> order;
    for (const auto& r : log)
        order.push_back(r.tag);
    EXPECT_EQ(order, (std::vector<std::string>{"A0", "B1", "A2", "B2"}));
}

TEST_F(Delivery, skipsListenersDestroyedWhileQueued)
{
    Recorder<0, 2> first(log, "first");
    auto* second = new Recorder<1, 2>(log, "second");
    // Runs in the middle of the delivery, while second is next in line for the same message. The
    // values 0 and 1 matter: if second were served first, it would already be in the log when it
    // is deleted.
    first.onMessage = [&](const DataMessage&) { delete second; };
    item(0)->uid.addListener(&first);
    item(0)->uid.addListener(second);
    modify([&](ModificationContext& c) {
        // The item already has uid 1. Setting an equal value still counts as an edit, so the
        // listeners are called.
        item(0)->uid.setValue(c, 1);
        return true;
    });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].tag, "first");
}

TEST_F(Delivery, editsMadeByAListenerJoinTheSameRun)
{
    Recorder<5, 2> trigger(log, "trigger");
    Recorder<3, 2> waiting(log, "waiting");
    Recorder<1, 2> followUp(log, "followUp");
    item(0)->uid.addListener(&trigger);
    item(1)->uid.addListener(&waiting);
    item(2)->uid.addListener(&followUp);
    // Runs during delivery, when the lambda of the outer modify has already returned. The nested
    // lambda gets the context that the message carries, so the edit lands in the same journal and
    // its message in the same queue.
    trigger.onMessage = [&](const DataMessage& message) {
        // A nested modification joins the running one.
        modify([&](ModificationContext& c) {
            EXPECT_EQ(&c, message.context);
            item(2)->uid.setValue(c, 42);
            return true;
        });
    };
    std::shared_ptr<CommandDataModification> command;
    Recorder<4, 2> later(log, "later");
    // Attached to the same attribute after trigger, but with the lower value 4 against 5, so it is
    // called before it.
    item(0)->uid.addListener(&later);
    command = modify([&](ModificationContext& c) {
        item(0)->uid.setValue(c, 1);
        item(1)->uid.setValue(c, 1);
        return true;
    });
    std::vector<std::string> order;
    for (const auto& r : log)
        order.push_back(r.tag);
    // trigger (5) runs after waiting (3) and later (4); its follow-up is delivered at once.
    EXPECT_EQ(order, (std::vector<std::string>{"waiting", "later", "trigger", "followUp"}));

    // The nested edit is undone with the outer modification.
    trigger.onMessage = nullptr;
    // Undo sends messages as well, and trigger is still attached. Its callback had to be cleared
    // first, or it would set the uid of item(2) to 42 again. With the callback gone, that uid
    // returns to 3, its value from the fixture.
    EXPECT_TRUE(command->undo());
    EXPECT_EQ(item(2)->uid.value(), 3u);
    EXPECT_EQ(item(0)->uid.value(), 1u);
}

// The queue is consulted again after each listener. The message for followUp is created while
// trigger runs, yet with 0 against 6 it overtakes waiting, whose message was queued earlier. The
// callback edits through the context of the message, without a nested modify.
TEST_F(Delivery, followUpWithLowerPriorityValueGoesBeforeWaitingMessages)
{
    Recorder<2, 2> trigger(log, "trigger");
    Recorder<6, 2> waiting(log, "waiting");
    Recorder<0, 2> followUp(log, "followUp");
    item(0)->uid.addListener(&trigger);
    item(1)->uid.addListener(&waiting);
    item(2)->uid.addListener(&followUp);
    trigger.onMessage = [&](const DataMessage& message) { item(2)->uid.setValue(*message.context, 9); };
    modify([&](ModificationContext& c) {
        item(0)->uid.setValue(c, 1);
        item(1)->uid.setValue(c, 1);
        return true;
    });
    std::vector<std::string> order;
    for (const auto& r : log)
        order.push_back(r.tag);
    EXPECT_EQ(order, (std::vector<std::string>{"trigger", "followUp", "waiting"}));
}

TEST_F(Listeners, bridgeCallsItsCallbacksInConnectionOrderForEveryObject)
{
    struct Owner
    {
        void onChange(const DataMessage& message) { calls.push_back("owner " + message.object->meta().name.toStdString()); }
        std::vector<std::string> calls;
    } owner;
    // Made with new so that the test can destroy it while it is attached to two objects. Its
    // callbacks refer to owner directly, so owner has to outlive every call of the bridge.
    auto* bridge = new ListenerBridge<1, 2>;
    bridge->connect([&](const DataMessage&) { owner.calls.push_back("first"); });
    bridge->connect(&owner, &Owner::onChange);
    doc->version.addListener(bridge);
    item(0)->uid.addListener(bridge);
    modify([&](ModificationContext& c) {
        doc->version.setValue(c, 1);
        item(0)->uid.setValue(c, 1);
        return true;
    });
    // Both callbacks run for one object before the next object's turn, so the connection order
    // repeats for version and then for uid.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"first", "owner version", "first", "owner uid"}));

    // A destroyed bridge leaves dead entries that are never called.
    delete bridge;
    owner.calls.clear();
    modify([&](ModificationContext& c) {
        doc->version.setValue(c, 2);
        return true;
    });
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(Listeners, methodListenerCallsItsOwnersMemberForEveryObjectAndDeclinesDeletions)
{
    // What the node controllers hold a dozen of for every node: a bridge of one member
    // function that takes no more room than a plain listener.
    struct Owner
    {
        void onChange(const DataMessage& message) { calls.push_back(message.object->meta().name.toStdString()); }
        std::vector<std::string> calls;
        // The member function is a template argument, so it needs no storage. The size check below
        // shows that no owner pointer is stored either, which is why the listener must be a member
        // of the object it is created with.
        ListenerMethod<1, 2, &Owner::onChange> listener{this};
    } owner;
    EXPECT_EQ(sizeof(owner.listener), sizeof(ListenerBase));
    doc->version.addListener(&owner.listener);
    item(0)->uid.addListener(&owner.listener);
    item(1)->uid.addListener(&owner.listener);
    modify([&](ModificationContext& c) {
        doc->version.setValue(c, 1);
        item(0)->uid.setValue(c, 1);
        return true;
    });
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"version", "uid"}));
    // Like a bridge it declines the deletion of an object it alone watches.
    Item* leaving = item(1);
    modify([&](ModificationContext& c) {
        doc->items.erase(c, leaving);
        // Asked through the pointer taken before the erase, since item(1) now names the next item.
        // The uid has a single listener, which declines deletions, so no message is created for
        // it.
        EXPECT_EQ(leaving->uid.pendingMessage(), nullptr);
        return true;
    });
    EXPECT_EQ(owner.calls.size(), 2u);

    // One made outside the object whose member it calls would call into other memory.
    using Stray = ListenerMethod<1, 2, &Owner::onChange>;
    // The alias keeps the commas of the template arguments out of the macro, which would otherwise
    // split them into separate macro arguments.
    EXPECT_THROW(Stray stray(&owner), std::logic_error);
}

TEST_F(Listeners, listenerThatWentIsNotRevivedByTheOneTakingItsSlot)
{
    // A listener is known by its slot in a process-wide table, both as the only listener of
    // an object (kept without an entry) and as one of its entries; the listener that is made
    // after it went may take over its slot, and must not be mistaken for it.
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "the only listener" : "an entry beside another");
        log.clear();
        // Each round takes another item, so listeners left on the first one cannot affect the
        // second round. item(1) is reserved for the successor in both.
        auto& uid = item(alone ? 0 : 2)->uid;
        Recorder<1, 2> staying(log, "staying");
        if (!alone)
            uid.addListener(&staying);
        auto* gone = new Recorder<1, 2>(log, "gone");
        uid.addListener(gone);
        EXPECT_TRUE(uid.hasListener(gone));
        delete gone;
        Recorder<1, 2> successor(log, "successor");
        item(1)->uid.addListener(&successor);
        // The successor was created right after gone was deleted and attached to another uid, so
        // it may hold the freed slot. This uid must still deny knowing it, and must refuse to
        // remove it.
        EXPECT_FALSE(uid.hasListener(&successor));
        EXPECT_FALSE(uid.removeListener(&successor));
        modify([&](ModificationContext& c) {
            uid.setValue(c, 6);
            item(1)->uid.setValue(c, 7);
            return true;
        });
        std::vector<std::string> heard;
        for (const Received& received : log)
            heard.push_back(received.tag);
        const std::vector<std::string> expected =
            alone ? std::vector<std::string>{"successor"} : std::vector<std::string>{"staying", "successor"};
        EXPECT_EQ(heard, expected);
        // The successor is heard once, for its own object. If it were mistaken for gone, the edit
        // of the other uid would reach it as well.
        EXPECT_EQ(log.back().object, &item(1)->uid);
        if (alone) {
            EXPECT_TRUE(uid.listenerEntries().empty());
        }
        // staying is destroyed at the end of the round and is detached before that. In the first
        // round it was not attached, and the call finds nothing to remove.
        uid.removeListener(&staying);
    }
}

// A deletion is recorded on an object if at least one of its listeners takes deletions or does not
// decline the unheard ones. The five attachments below cover a lone decliner, two decliners, a
// decliner beside a plain listener, a decliner that takes deletions, and a bridge.
TEST_F(Listeners, deletionIsNotRecordedWhereEveryListenerDeclinesIt)
{
    struct Declining : Recorder<1, 8>
    {
        using Recorder::Recorder;
        bool recordsUnheardDeletions() const override { return false; }
    };
    struct DecliningButTaking : Recorder<1, 4>
    {
        using Recorder::Recorder;
        bool recordsUnheardDeletions() const override { return false; }
    };
    Declining declining(log, "declining");
    Recorder<1, 2> plain(log, "plain");
    DecliningButTaking taking(log, "taking");
    Item* victim = item(1);
    Item* heard = item(2);
    victim->uid.addListener(&declining); // declined by its only listener
    victim->addListener(&declining);     // and by both of its listeners
    victim->addListener(&declining);
    victim->label.addListener(&declining); // recorded for the plain listener
    victim->label.addListener(&plain);
    heard->uid.addListener(&taking); // heard, so recorded and delivered
    ListenerBridge<1, 2> bridge;      // bridges decline
    heard->label.addListener(&bridge);
    // The returned command is not kept, so the erased items are gone afterwards. The pending
    // messages are therefore examined inside the lambda, and later checks read just the log.
    modify([&](ModificationContext& c) {
        doc->items.erase(c, victim);
        doc->items.erase(c, heard);
        EXPECT_EQ(victim->uid.pendingMessage(), nullptr);
        EXPECT_EQ(victim->pendingMessage(), nullptr);
        EXPECT_TRUE(victim->label.pendingMessage() && victim->label.pendingMessage()->type == Deleted);
        EXPECT_TRUE(heard->uid.pendingMessage() && heard->uid.pendingMessage()->type == Deleted);
        EXPECT_EQ(heard->label.pendingMessage(), nullptr);
        return true;
    });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].tag, "taking");
    EXPECT_EQ(log[0].type, Deleted);
}

TEST_F(Listeners, releasingDeadListenersLeavesTheLiveOnesAsTheyWere)
{
    // Whatever is left after the sweep, a lone listener kept without an entry or several in
    // a list, hears in the same order, keeps its kind and reads as gone once it goes.
    struct Kind
    {
    };
    const void* kind = listenerKey<Kind>();
    struct Case
    {
        const char* name;
        std::vector<bool> alive; // in attachment order; odd ones are notified first
        bool lastHasKind;
        // Its size is also the number of entries expected after the sweep, because each surviving
        // listener is attached once and heard once.
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"one of three lives", {false, true, false}, false, {"1"}},
        {"two of three live", {true, true, false}, false, {"1", "0"}},
        {"none lives", {false, false}, false, {}},
        {"the one left has a kind", {false, true}, true, {"1"}},
    };
    unsigned id = 10;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh item for each case, so nothing attached in an earlier case can be heard or
        // counted in this one.
        auto* target = new Item(id++);
        doc->items.pushBackWithoutHistory(target);
        std::vector<std::unique_ptr<ListenerBase>> listeners;
        for (std::size_t i = 0; i < test.alive.size(); ++i) {
            const std::string tag = std::to_string(i);
            // Odd positions get priority 1 and even ones 2. With both 0 and 1 alive, the log
            // therefore reads "1", "0". The first branch is converted to the base pointer
            // explicitly, because the two recorder types have no common type of their own.
            listeners.push_back(i % 2 ? std::unique_ptr<ListenerBase>(std::make_unique<Recorder<1, 2>>(log, tag))
                                      : std::make_unique<Recorder<2, 2>>(log, tag));
            if (test.lastHasKind && i + 1 == test.alive.size())
                target->uid.addListener(listeners.back().get(), kind);
            else
                target->uid.addListener(listeners.back().get());
        }
        for (std::size_t i = 0; i < test.alive.size(); ++i)
            if (!test.alive[i])
                listeners[i].reset();
        // Called on the document, it has to reach the uid three levels below, through the list and
        // the item.
        doc->releaseDeadListenersOfBranch();
        EXPECT_EQ(target->uid.listenerEntries().size(), test.heard.size());
        if (test.lastHasKind) {
            EXPECT_EQ(target->uid.listenerOfKind(kind), listeners.back().get());
        }

        log.clear();
        modify([&](ModificationContext& c) {
            target->uid.setValue(c, 5);
            return true;
        });
        std::vector<std::string> heard;
        for (const Received& received : log)
            heard.push_back(received.tag);
        EXPECT_EQ(heard, test.heard);

        std::vector<const ListenerBase*> gone;
        for (const auto& listener : listeners)
            gone.push_back(listener.get());
        // Now the survivors go too, this time without a sweep. Whether one was left or two, the
        // edit that follows must reach nobody.
        listeners.clear();
        for (const ListenerBase* listener : gone)
            if (listener) {
                EXPECT_FALSE(target->uid.hasListener(const_cast<ListenerBase*>(listener)));
            }
        log.clear();
        modify([&](ModificationContext& c) {
            target->uid.setValue(c, 6);
            return true;
        });
        EXPECT_TRUE(log.empty());
    }

    // An owned listener left alone still goes with its object.
    struct Holder : ListenerDeaf
    {
        explicit Holder(bool& dead) : dead(dead) {}
        ~Holder() override { dead = true; }
        bool& dead;
    };
    bool dead = false;
    {
        Item item;
        auto dying = std::make_unique<Recorder<1, 2>>(log, "dying");
        item.addListener(dying.get());
        item.addListener(new Holder(dead));
        dying.reset();
        // Sweeps out the destroyed recorder and leaves Holder as the only listener. Holder must
        // survive the sweep and still be deleted with the item at the end of the block.
        item.releaseDeadListenersOfBranch();
        EXPECT_FALSE(dead);
    }
    EXPECT_TRUE(dead);
}

} // namespace
