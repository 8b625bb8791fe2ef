// Error message listeners: findings stored per key on data objects, aggregated up the
// listener tree at once without an error manager and in batches with one.
#include "ErrorsTestSupport.h"

#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "control/errors/ErrorMessageProxy.h"
#include "tests/support/LogRecorder.h"

using namespace VornikTest;
using Zelk::Core::Msg;
using namespace Zelk::QLMDataControl::Errors;

namespace {

QSharedPointer<Msg> warning(const QString& text)
{
    return QSharedPointer<Msg>::create(text, Msg::Warning);
}

// The three object pointers do not own anything. Once a test has erased the graph, graph and node
// must not be used again; the tests look the restored graph up by its URL instead.
class ListenerTest : public ErrorsTest
{
protected:
    // Returns void because the ASSERT macros need that. A test that wants an error manager
    // registers it before calling this.
    void openClean()
    {
        package = loadFixture("clean.qlm");
        ASSERT_TRUE(package);
        graph = at(package, "pkg:///main");
        ASSERT_TRUE(graph);
        // Relies on the fixture: "main" must be a Graph with at least one node, since the cast is
        // unchecked.
        node = static_cast<Zelk::QLMData::Content::Graph*>(graph)->compNodes.at(0);
        // The packages list lies above the package, and its listener is the top of the listener
        // tree.
        root = manager->getPackagesList();
    }

    PackageBox package;
    Zelk::Data::BaseObject* graph = nullptr;
    Zelk::Data::BaseObject* node = nullptr;
    Zelk::Data::BaseObject* root = nullptr;
};

TEST_F(ListenerTest, WithoutManagerAFindingReachesTheRootAtOnceAndSignalsFromTheRootDown)
{
    openClean();
    // Clearing an absent key makes no listener.
    setErrorMessage(ObjectBox(node), nullptr, "key");
    // find only looks up and does not create a listener, so it can be used to show that none
    // exists.
    EXPECT_EQ(ErrorMessageListener::find(node), nullptr);

    setErrorMessage(ObjectBox(node), warning("broken"), "key");
    ErrorMessageListener* nodeListener = ErrorMessageListener::find(node);
    ErrorMessageListener* rootListener = ErrorMessageListener::find(root);
    ASSERT_TRUE(nodeListener && rootListener);
    // Storing one finding made listeners for the node and the root only. The graph and the package
    // between them have none, so the node's listener hangs directly under the root's.
    EXPECT_EQ(nodeListener->getParent(), rootListener);
    EXPECT_EQ(ErrorMessageListener::find(graph), nullptr);
    EXPECT_EQ(ErrorMessageListener::find(package.get()), nullptr);
    EXPECT_EQ(rootListener->getParent(), nullptr);
    ASSERT_TRUE(getErrorData(ObjectBox(root)));
    // 3 is the number of Msg::Warning; Important is 2 and Error is 4, as the checks further down
    // show.
    EXPECT_EQ(getErrorData(ObjectBox(root))->getMaxType(), 3);

    // A listener on the graph takes the node's over from the root.
    setErrorMessage(ObjectBox(graph), QSharedPointer<Msg>::create("info", Msg::Important), "other");
    ErrorMessageListener* graphListener = ErrorMessageListener::find(graph);
    ASSERT_TRUE(graphListener);
    EXPECT_EQ(nodeListener->getParent(), graphListener);
    EXPECT_EQ(graphListener->getParent(), rootListener);

    QStringList order;
    // Makes a slot that appends the given name and ignores the object it is called with. The list
    // is captured by reference, so the connections are declared after it and are cut before it is
    // destroyed.
    const auto record = [&order](const char* name) { return [&order, name](const ObjectBox&) { order.append(name); }; };
    const boost::signals2::scoped_connection a = nodeListener->errorDataChanged.connect(record("node"));
    const boost::signals2::scoped_connection b = graphListener->errorDataChanged.connect(record("graph"));
    const boost::signals2::scoped_connection c = rootListener->errorDataChanged.connect(record("root"));
    setErrorMessage(ObjectBox(node), warning("worse"), "key");
    // Without a manager the signals run from the root down, the reverse of the batch order tested
    // below.
    EXPECT_EQ(order, (QStringList{"root", "graph", "node"}));

    // Same texts, another type: logged anew, but the digest is equal: nothing changes.
    order.clear();
    const auto recorder = QSharedPointer<LogRecorder>::create();
    {
        const Zelk::Core::Log::ScopedPushLogDelegate guard(recorder);
        setErrorMessage(ObjectBox(node), QSharedPointer<Msg>::create("worse", Msg::Error), "key");
        setErrorMessage(ObjectBox(node), QSharedPointer<Msg>::create("quiet", Msg::Important), "low");
        setErrorMessage(ObjectBox(node), QSharedPointer<Msg>::create("   ", Msg::Warning), "blank");
    }
    // Only the message retyped to Error is logged. The Important one and the warning made of
    // blanks are stored without a log entry.
    EXPECT_EQ(recorder->messages.size(), 1);
    EXPECT_EQ(recorder->messages.value(0).channel, "ErrorMgr");
    EXPECT_EQ(recorder->messages.value(0).level, Zelk::Core::Log::Error);
    EXPECT_TRUE(recorder->messages.value(0).text.endsWith(": worse")) << recorder->messages.value(0).text.toStdString();
    EXPECT_EQ(order.count("node"), 2); // "quiet" and "   " change the tree; the retyped "worse" does not
    // The retyped message now counts as an error in the root's data, although the retyping by
    // itself sent no signal.
    EXPECT_EQ(getErrorData(ObjectBox(root))->getMaxType(), 4);

    setErrorMessage(ObjectBox(node), nullptr, "key");
    setErrorMessage(ObjectBox(node), nullptr, "low");
    setErrorMessage(ObjectBox(node), nullptr, "blank");
    // The node's listener outlives its last finding: it stays in the tree, empty, and the node has
    // no error data.
    EXPECT_FALSE(nodeListener->hasMessages());
    EXPECT_FALSE(getErrorData(ObjectBox(node)));
    // What is left is the "info" finding on the graph, of type Important, so the maximum falls
    // from 4 to 2.
    EXPECT_EQ(getErrorData(ObjectBox(root))->getMaxType(), 2);
}

TEST_F(ListenerTest, DeletingAnObjectHandsItsChildListenersToItsParent)
{
    openClean();
    // The node's finding is stored first, so its listener starts under the root and moves under
    // the graph's when the next line creates that one.
    setErrorMessage(ObjectBox(node), warning("broken"), "key");
    setErrorMessage(ObjectBox(graph), warning("graph"), "key");
    ErrorMessageListener* nodeListener = ErrorMessageListener::find(node);
    ErrorMessageListener* graphListener = ErrorMessageListener::find(graph);
    int deleted = 0;
    const boost::signals2::scoped_connection connection = graphListener->objectDeleted.connect([&deleted] { ++deleted; });
    // The proxy watches the node from outside and is still held after the node is gone, so it has
    // to let go of the listener by itself.
    auto proxy = std::make_shared<ErrorMessageProxy>(ObjectBox(node));
    int proxySignals = 0;
    proxy->errorMessageChangedSignal.connect([&proxySignals](const ObjectBox&) { ++proxySignals; });
    EXPECT_TRUE(proxy->hasErrorMessages());

    // Removing the graph from its package removes the node with it.
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, graph); });
    // The listener announces the end of its object exactly once. The proxy's count below is only
    // bounded from below, so it may be told more than once.
    EXPECT_EQ(deleted, 1);
    EXPECT_GE(proxySignals, 1);
    EXPECT_FALSE(proxy->getErrorData());
    EXPECT_EQ(proxy->getListener(), nullptr);
    // The node's listener moved to the root when the graph's went, and left with its node.
    EXPECT_FALSE(ErrorMessageListener::find(manager->getPackagesList())->getErrorData());
    (void)nodeListener;
    // Undoing the erase brings the graph back without its listener's findings, as they are not
    // part of the recorded command.
    undoLast();
    // The restored graph has no findings; storing one again works.
    Zelk::Data::BaseObject* restored = at(package, "pkg:///main");
    ASSERT_TRUE(restored);
    setErrorMessage(ObjectBox(restored), warning("again"), "key");
    EXPECT_EQ(finding(restored, "key"), "again");
}

TEST_F(ListenerTest, WithAManagerChangesWaitForOneBatchDescendantsFirst)
{
    registerErrorManager();
    openClean();
    // Works off whatever loading has queued, so that the checks below see only the changes made by
    // this test.
    settle();
    QStringList order;
    // These first findings exist to create the listeners, which must be there before slots can be
    // connected. No events run in between, so the batch cannot start early.
    setErrorMessage(ObjectBox(node), warning("one"), "key");
    setErrorMessage(ObjectBox(graph), warning("two"), "key");
    setErrorMessage(ObjectBox(package.get()), warning("three"), "key");
    // No finding was stored on the packages list itself; its listener came with the first finding
    // below it.
    ErrorMessageListener* listeners[] = {ErrorMessageListener::find(node), ErrorMessageListener::find(graph),
                                         ErrorMessageListener::find(package.get()),
                                         ErrorMessageListener::find(manager->getPackagesList())};
    const char* names[] = {"node", "graph", "package", "root"};
    std::vector<boost::signals2::scoped_connection> connections;
    for (int index = 0; index < 4; ++index) {
        ASSERT_TRUE(listeners[index]) << names[index];
        connections.emplace_back(listeners[index]->errorDataChanged.connect(
            [&order, name = names[index]](const ObjectBox&) { order.append(name); }));
    }
    // Nothing is recomputed before the batch; more changes in the same period join it.
    setErrorMessage(ObjectBox(node), warning("one again"), "key");
    setErrorMessage(ObjectBox(package.get()), warning("three again"), "key");
    setErrorMessage(ObjectBox(graph), warning("two again"), "key");
    EXPECT_TRUE(order.isEmpty());
    EXPECT_FALSE(errorMgr->isQueueEmpty());
    QElapsedTimer clock;
    clock.start();
    // Pumps events without calling processQueue, unlike settle, so that the manager has to start
    // the batch on its own. The 3000 ms limit keeps a batch that never runs from hanging the test.
    while (!errorMgr->isQueueEmpty() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The batch has to wait at least 300 ms after the clock starts; a manager that ran it on the
    // first event would fail here.
    EXPECT_GE(clock.elapsed(), 300);
    // Each listener signals once, although the node, the graph and the package were each changed
    // twice.
    EXPECT_EQ(order, (QStringList{"node", "graph", "package", "root"}));
    ASSERT_TRUE(getErrorData(ObjectBox(package.get())));
    // One tooltip line per finding: "one again", "two again" and "three again". The earlier texts
    // had the same keys and were replaced.
    EXPECT_EQ(getErrorData(ObjectBox(package.get()))->getTooltip().lines().size(), 3u);
}

TEST_F(ListenerTest, ObjectsDeletedWhileQueuedAndAManagerDestroyedWithWorkQueuedLeaveNothingBehind)
{
    registerErrorManager();
    openClean();
    settle();
    // Queues the node's listener, which the erase below destroys before the batch has run. The
    // queue must drop it, as settle would otherwise work on a deleted listener.
    setErrorMessage(ObjectBox(node), warning("queued"), "key");
    EXPECT_FALSE(errorMgr->isQueueEmpty());
    edit([&](Zelk::Data::ModificationContext& context) { package->content.erase(context, graph); });
    settle();
    EXPECT_TRUE(errorMgr->isQueueEmpty());

    undoLast();
    Zelk::Data::BaseObject* restored = at(package, "pkg:///main");
    ASSERT_TRUE(restored);
    setErrorMessage(ObjectBox(restored), warning("queued again"), "key");
    EXPECT_FALSE(errorMgr->isQueueEmpty());
    // The manager goes with work queued; the listeners recompute at once from then on.
    Zelk::Core::ComponentsTable::instance()->remove(errorMgr);
    // The components table and the fixture each hold a reference, so both are released to let the
    // manager go. Processing events afterwards delivers anything still pending while it no longer
    // exists.
    errorMgr.reset();
    QCoreApplication::processEvents();
    setErrorMessage(ObjectBox(restored), warning("after"), "key");
    // No events are processed after the finding is stored, so the error data must have been
    // computed within the call itself.
    ASSERT_TRUE(getErrorData(ObjectBox(restored)));
    EXPECT_EQ(finding(restored, "key"), "after");
}

} // namespace
