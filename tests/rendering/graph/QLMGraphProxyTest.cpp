// The QLM graph proxy over open packages: its first generation, coalesced updates, output
// maps, failing cooks and links, compiled graphs and the physical size.

#include "core/messages/Msg.h"
#include "data/attribute/Vec.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"
#include "package/io/description/QLMASMDocument.h"
#include "package/io/importers/QLMARImporter.h"
#include "rendering/graph/QLMGraphProxy.h"
#include "tests/rendering/graph/ProxyTestSupport.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

using namespace Dyx::DataRendering;
using ProxyTest::settle;
using ProxyTest::waitUntil;
namespace Content = Zelk::QLMData::Content;
namespace Dc = Zelk::QLMDataControl;
using GraphBox = Zelk::Data::DataPointerBox<Content::Graph>;

namespace {

// Follows a proxy from a change of its graph through the delayed update, the cook and the link to
// the signal that new linked data is there. Three counters tell how far a generation came: cooks
// and links from the progress tasks, generated from the signal. Most tests take a proxy that has
// finished its first generation, change or invalidate the graph, wait for the expected counts and
// then settle, so that a surplus update would show up. Others hold the links at a gate or unbind
// the engine to reach the states in between.
class QLMGraphProxyTest : public ProxyTest::ProxyTestBase
{
protected:
    // A proxy of the graph with its signal counted, after its first generation was delivered.
    std::shared_ptr<QLMGraphProxy> generatedProxy(const GraphBox& graph)
    {
        auto proxy = QLMGraphProxy::create(urlOf(graph));
        EXPECT_TRUE(proxy && proxy->getGraphController());
        // Connected before events are processed, so the first generation's signal cannot be
        // missed.
        QObject::connect(proxy.get(), &QLMGraphProxy::signalLinkedDataGenerated, [this] { ++generated; });
        // Waits for exactly 1, so a test can use this helper once; the next delivery is then
        // generated == 2.
        EXPECT_TRUE(waitUntil([this] { return generated == 1; }));
        return proxy;
    }

    int generated = 0;
};

std::vector<std::string> outputIdentifiers(const QLMGraphProxy& proxy)
{
    std::vector<std::string> identifiers;
    for (int k = 0; k < proxy.getOutputCount(); ++k)
        identifiers.push_back(proxy.getOutput(k).identifier);
    return identifiers;
}

TEST_F(QLMGraphProxyTest, FirstGenerationCooksLinksAndMapsEveryOutput)
{
    const GraphBox graph = openGraph("cooker/chain.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->getPending(), 0);
    EXPECT_EQ(cooks, 1);
    EXPECT_EQ(links, 1);
    EXPECT_FALSE(proxy->getLinkedBuffer().empty());
    // Compares addresses, not contents: each call returns the same block of bytes.
    EXPECT_EQ(proxy->getLinkedBuffer().data.get(), proxy->getLinkedBuffer().data.get()) << "copies share the bytes";
    EXPECT_EQ(outputIdentifiers(*proxy), std::vector<std::string>{"result"});
    EXPECT_EQ(proxy->getOutput(0).width, 256);
    EXPECT_EQ(proxy->getGraphOutputCount(), 1);
    ASSERT_EQ(proxy->getOutputUids().size(), 1u);
    // The uids are listed by position among the graph's outputs, and getOutputIndex() is the way
    // back from uid to position.
    EXPECT_EQ(proxy->getOutputUids()[0], int(proxy->getOutput(0).uid));
    EXPECT_EQ(proxy->getOutputIndex(proxy->getOutput(0).uid), 0);
    // A uid that no output has gives -1 rather than a position.
    EXPECT_EQ(proxy->getOutputIndex(proxy->getOutput(0).uid + 1), -1);

    // The graph's image input and built-in inputs that the proxy asks the cooker for (the
    // cooker leaves "$outputsize" out of a graph of absolute size).
    std::set<QString> inputs;
    for (int k = 0; k < proxy->getInputCount(); ++k)
        inputs.insert(proxy->getInput(k).identifier);
    QStringList listed(inputs.begin(), inputs.end());
    for (const char* expected : {"background", "$pixelsize", "$randomseed"})
        EXPECT_TRUE(inputs.count(QLatin1String(expected))) << expected << " in " << listed.join(' ').toStdString();

    EXPECT_EQ(proxy->getGraph().get(), graph.get());
    EXPECT_EQ(proxy->getGraphSelection().graph.get(), graph.get());
    EXPECT_TRUE(proxy->getGraphSelection().nodes.empty());
}

TEST_F(QLMGraphProxyTest, EmptyOrUnresolvedUrls)
{
    EXPECT_FALSE(QLMGraphProxy::create(QString()));

    // Not empty, but it leads to no graph: the proxy is created all the same and stays without a
    // controller.
    const auto proxy = QLMGraphProxy::create(QStringLiteral("pkg:///no_such_graph"));
    ASSERT_TRUE(proxy);
    QObject::connect(proxy.get(), &QLMGraphProxy::signalLinkedDataGenerated, [this] { ++generated; });
    // Outlasts the delay of a scheduled update, so a generation started by mistake would be
    // counted below.
    settle();
    EXPECT_FALSE(proxy->getGraphController());
    EXPECT_FALSE(proxy->getGraph());
    EXPECT_FALSE(proxy->getGraphSelection().graph);
    EXPECT_EQ(proxy->getPending(), 0);
    EXPECT_EQ(generated, 0);
    EXPECT_EQ(cooks, 0) << "nothing to cook without a graph";
    EXPECT_EQ(proxy->getOutputCount(), 0);
    EXPECT_EQ(proxy->getInputCount(), 0);
    EXPECT_EQ(proxy->getGraphOutputCount(), 0);
    EXPECT_TRUE(proxy->getLinkedBuffer().empty());
    // A value that no size here produces, to show that a failing call leaves its arguments as they
    // were.
    float x = 7;
    float y = 7;
    float z = 7;
    EXPECT_FALSE(proxy->getPhysicalSize(x, y, z));
    EXPECT_EQ(x, 7.0f);
}

TEST_F(QLMGraphProxyTest, BurstOfOutputAdditionsGivesOneUpdate)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    // Each pass is an edit of its own, so the graph changes three times; no events run in between,
    // and the three changes fall into one delay.
    for (unsigned int uid : {700u, 701u, 702u})
        edit([&](Zelk::Data::ModificationContext& context) {
            auto* output = new Content::GraphOutput;
            // Set before the output joins the graph, so that the addition is the one change each
            // edit makes to it.
            output->uid.setValueWithoutHistory(uid);
            output->identifier.setValueWithoutHistory("added" + std::to_string(uid));
            graph->graphOutputs.pushBack(context, output);
        });
    ASSERT_TRUE(waitUntil([this] { return generated == 2; }));
    // The wait ends at the second generation; a third would arrive during this pause.
    settle();
    EXPECT_EQ(generated, 2);
    EXPECT_EQ(cooks, 2) << "one cook for the burst";
    EXPECT_EQ(proxy->getPending(), 0);
    // The added outputs have no output node, so the cooker gives them nothing.
    EXPECT_EQ(proxy->getGraphOutputCount(), 5);
    EXPECT_EQ(proxy->getOutputUids().size(), 5u);
    // The 2 outputs of the package keep their uids, and the 3 added ones hold their positions with
    // 0.
    EXPECT_EQ(std::count(proxy->getOutputUids().begin(), proxy->getOutputUids().end(), 0), 3);
}

TEST_F(QLMGraphProxyTest, MovedOutputsRemapAtOnceWithoutACook)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    ASSERT_EQ(proxy->getOutputUids().size(), 2u);
    const int first = proxy->getOutputUids()[0];
    const int second = proxy->getOutputUids()[1];
    // 0 stands for an output that the cooker gave nothing, so both must differ from it for the
    // exchange below to say anything.
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);

    edit([&](Zelk::Data::ModificationContext& context) { graph->graphOutputs.move(context, 0, 1); });
    // Read before any event is processed: the map follows the edit itself, not the delayed update.
    EXPECT_EQ(proxy->getOutputUids(), (std::vector<int>{second, first}));
    EXPECT_EQ(proxy->getOutputIndex(unsigned(first)), 1);
    EXPECT_EQ(proxy->getOutputIndex(unsigned(second)), 0);
    settle();
    EXPECT_EQ(cooks, 1);
    EXPECT_EQ(generated, 1);
}

TEST_F(QLMGraphProxyTest, OnlyInvalidationsOfItsGraphScheduleAnUpdate)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    Dc::CompGraphController* controller = proxy->getGraphController();

    // Sent through the graph's own controller but naming the package, so what decides is the
    // object in the context and not the sender.
    controller->invalidationSignal(Dc::InvalidationContext(openPackage("twin")));
    settle();
    EXPECT_EQ(cooks, 1) << "the package is not the graph";

    // Two in a row without events between them end in one update: cooks goes from 1 to 2, not to
    // 3.
    controller->invalidationSignal(Dc::InvalidationContext(graph));
    controller->invalidationSignal(Dc::InvalidationContext(graph));
    ASSERT_TRUE(waitUntil([this] { return generated == 2; }));
    settle();
    EXPECT_EQ(cooks, 2);
}

TEST_F(QLMGraphProxyTest, FailingCookLeavesTheProxyIdleWithoutASignal)
{
    const GraphBox graph = openGraph("cooker/hostile/cycle.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = QLMGraphProxy::create(urlOf(graph));
    ASSERT_TRUE(proxy && proxy->getGraphController());
    QObject::connect(proxy.get(), &QLMGraphProxy::signalLinkedDataGenerated, [this] { ++generated; });
    // Every attempt ends idle, the first and the ones after a change alike.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (attempt > 1)
            proxy->getGraphController()->invalidationSignal(Dc::InvalidationContext(graph));
        // The count says that the attempt has begun and getPending() that it has ended; either
        // alone could hold too early.
        ASSERT_TRUE(waitUntil([&] { return cooks == attempt && proxy->getPending() == 0; })) << attempt;
        EXPECT_EQ(generated, 0);
        EXPECT_EQ(proxy->getOutputCount(), 0);
        // The failure ends the generation before the link stage, which is also why no signal
        // comes.
        EXPECT_EQ(links, 0);
        EXPECT_TRUE(proxy->getLinkedBuffer().empty());
    }
    // The record that stopped the cook is its one line: no line of the stage after it.
    EXPECT_TRUE(log->texts().contains(QStringLiteral("Connection cycle through node 3 of graph pkg:///cycle [2]")));
    EXPECT_FALSE(log->texts().contains(QStringLiteral("Frontend failure while cooking")));
}

TEST_F(QLMGraphProxyTest, GenerationWithoutOutputsKeepsThePreviousBuffer)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    // A copy that shares the bytes, so the pointer comparison at the end tells whether the buffer
    // was replaced.
    const LinkedBuffer before = proxy->getLinkedBuffer();
    const std::vector<int> uids = proxy->getOutputUids();
    ASSERT_FALSE(before.empty());

    edit([&](Zelk::Data::ModificationContext& context) { graph->graphOutputs.clear(context); });
    // There is no signal to wait for here, so the end is recognised by the second cook and an idle
    // proxy.
    ASSERT_TRUE(waitUntil([&] { return cooks == 2 && proxy->getPending() == 0; }));
    settle();
    EXPECT_EQ(generated, 1);
    EXPECT_EQ(links, 1);
    EXPECT_EQ(proxy->getLinkedBuffer().data, before.data);
    // The graph now has no outputs while the map still lists two: it describes the buffer that was
    // kept.
    EXPECT_EQ(proxy->getOutputUids(), uids) << "the maps are rebuilt only with a new buffer";
}

// A render takes the linked graph: the proxy keeps it only while a render holds it, so that a
// graph's bitmaps at the render size do not outlive the renders; asked again, the proxy links
// the same content anew, and a change counts as new content.
TEST_F(QLMGraphProxyTest, TakenLinkedGraphLivesOnlyWhileARenderHoldsIt)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    const std::uint64_t content = proxy->getContentGeneration();
    LinkedBuffer taken = proxy->takeLinkedBuffer();
    ASSERT_FALSE(taken.empty());
    // Watches the bytes without owning them, so it expires with the last real reference.
    const std::weak_ptr<std::uint8_t> watch = taken.data;
    EXPECT_EQ(proxy->takeLinkedBuffer().data, taken.data) << "a second render shares the one a render holds";
    // Drops the one reference held by the test, as a render does when it ends.
    taken = {};
    EXPECT_TRUE(watch.expired()) << "the proxy keeps no reference of its own";
    EXPECT_TRUE(proxy->takeLinkedBuffer().empty());
    // An empty buffer alone does not mean failure; here it can be had again by asking.
    EXPECT_FALSE(proxy->linkFailed());

    // True promises that a delivery is coming, so the caller can wait for the signal.
    EXPECT_TRUE(proxy->requestLinkedData());
    EXPECT_EQ(proxy->getPending(), 1);
    ASSERT_TRUE(waitUntil([this] { return generated == 2; }));
    EXPECT_EQ(links, 2);
    EXPECT_EQ(proxy->getContentGeneration(), content) << "the same graph linked again";
    // The buffer is taken and dropped at once, so the proxy is without one again when the change
    // below comes.
    EXPECT_FALSE(proxy->takeLinkedBuffer().empty());

    edit([&](Zelk::Data::ModificationContext& context) { graph->graphOutputs.clear(context); });
    EXPECT_TRUE(proxy->requestLinkedData()) << "the change's generation is coming";
    // The first generation was cook 1, the one asked for above cook 2, and the change is cook 3:
    // linking the same content anew includes a cook.
    ASSERT_TRUE(waitUntil([&] { return cooks == 3 && proxy->getPending() == 0; }));
    // Cook 2 left the number alone and the change raised it by one, although a graph without
    // outputs brings no new buffer.
    EXPECT_EQ(proxy->getContentGeneration(), content + 1);
}

TEST_F(QLMGraphProxyTest, LinkWithoutAnEngineDeliversAnEmptyBufferAndSaysWhy)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    // SetUp bound the engine; it has to go before the proxy exists, so that the first link already
    // finds none.
    Dyx::Engine::DynLoad::unbindBackEnd();
    // The helper waits for the signal, so a failed link does send it, unlike a failed cook.
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->getPending(), 0);
    EXPECT_TRUE(proxy->getLinkedBuffer().empty());
    EXPECT_TRUE(proxy->linkFailed());
    EXPECT_FALSE(proxy->requestLinkedData()) << "no link comes until the graph changes";
    EXPECT_EQ(log->texts().count(QStringLiteral("Linking failed: no engine back end is started")), 1);
}

TEST_F(QLMGraphProxyTest, ProxyDestroyedWhileLinkingDropsTheResult)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    // Bound before the proxy is created, so that its first link is the one held.
    const auto gate = holdLinks();
    auto proxy = QLMGraphProxy::create(urlOf(graph));
    ASSERT_TRUE(proxy);
    QObject::connect(proxy.get(), &QLMGraphProxy::signalLinkedDataGenerated, [this] { ++generated; });
    ASSERT_TRUE(waitUntil([&] { return cooks == 1; }));
    // Returns once the link is inside its engine call, so the proxy is certain to be destroyed in
    // the middle of a link.
    gate->waitUntilHeld(1);
    EXPECT_EQ(proxy->getPending(), 1) << "busy while its link runs";
    proxy.reset();
    gate->open();
    // Shows that a link did take place, so the missing signal means a dropped result and not a
    // link that was skipped.
    ASSERT_TRUE(waitUntil([&] { return links == 1; }));
    settle();
    EXPECT_EQ(generated, 0);
}

// Only the last of several generations whose links overlap is stored, and the proxy is busy
// until it is: idle always means a buffer of the current graph.
TEST_F(QLMGraphProxyTest, OverlappingLinksKeepOnlyTheLastGeneration)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    std::vector<int> pendingAtSignal;
    // Declared after the vector and so destroyed before it: the connection is gone before the
    // vector it writes to.
    const QObject scope; // the connections end with the test
    QObject::connect(proxy.get(), &QLMGraphProxy::signalLinkedDataGenerated, &scope,
                     [&] { pendingAtSignal.push_back(proxy->getPending()); });
    // The first generation is complete by now, so the gate holds the links of generations 2 and 3.
    const auto gate = holdLinks();
    for (int generation = 2; generation <= 3; ++generation) {
        proxy->getGraphController()->invalidationSignal(Dc::InvalidationContext(graph));
        // Waiting for each cook keeps the two invalidations from being merged into one update.
        ASSERT_TRUE(waitUntil([&] { return cooks == generation; })) << generation;
        // Still 1 in the second pass, when two generations are unfinished: the value says busy and
        // does not count links.
        EXPECT_EQ(proxy->getPending(), 1);
    }
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return links == 3 && proxy->getPending() == 0; }));
    settle();
    // One signal from the first generation and one from the third.
    EXPECT_EQ(generated, 2) << "the second generation's link is dropped";
    // Read inside the signal: the proxy is already idle when it tells its users, so they can take
    // the buffer there.
    EXPECT_EQ(pendingAtSignal, std::vector<int>{0});
    EXPECT_FALSE(proxy->getLinkedBuffer().empty());
}

TEST_F(QLMGraphProxyTest, PhysicalSizeFollowsTheGraphAttributes)
{
    const GraphBox graph = openGraph("rendering/proxy/twin.qlm");
    ASSERT_TRUE(graph);
    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    float x = -1;
    float y = -1;
    float z = -1;
    EXPECT_FALSE(proxy->getPhysicalSize(x, y, z)) << "the default size is no size";
    EXPECT_EQ(x, -1.0f);

    Zelk::Data::Vec<float, 3> size;
    size[0] = 10;
    size[1] = 20;
    size[2] = 2;
    proxy->getGraphController()->getAttributesController()->setPhysicalSize(size);
    // Read before the update has run: the size comes from the graph's attributes, not from the
    // last generation.
    ASSERT_TRUE(proxy->getPhysicalSize(x, y, z));
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(z, 2.0f);
    ASSERT_TRUE(waitUntil([this] { return generated == 2; })) << "a changed attribute updates the proxy";
    EXPECT_EQ(cooks, 2);
}

// A graph imported from a compiled package is read back, not cooked, and only an attribute
// change reads it again.
TEST_F(QLMGraphProxyTest, CompiledGraphIsReadBackAndLinked)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/compiled/gradients.qlmar"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // Reads from the byte array without a copy of its own, so bytes has to outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto messages = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("import"));
    // The cast keeps a null pointer null, so the check below also catches an import that failed.
    auto* package = static_cast<Content::Package*>(Dc::QLMARImporter().importData(&buffer, messages, nullptr));
    ASSERT_TRUE(package);
    manager->registerPackages({{3, QString(), PackageBox(package), {}}});
    GraphBox graph;
    for (Zelk::Data::BaseObject* object : package->content)
        if (auto* found = dynamic_cast<Content::Graph*>(object))
            graph = GraphBox(found);
    // Without a graph in the package the box stays empty, and the proxy would have no URL to open.
    ASSERT_TRUE(graph);

    const auto proxy = generatedProxy(graph);
    ASSERT_TRUE(proxy);
    // The helper has seen a delivery, so the linked data came about without a cook.
    EXPECT_EQ(cooks, 0);
    EXPECT_EQ(links, 1);
    EXPECT_FALSE(proxy->getLinkedBuffer().empty());
    EXPECT_EQ(outputIdentifiers(*proxy), (std::vector<std::string>{"remapped", "grey"}));
    for (int k = 0; k < proxy->getOutputCount(); ++k) {
        // Goes from uid to position and back, so the test does not assume that the proxy and the
        // graph list their outputs in the same order.
        const int position = proxy->getOutputIndex(proxy->getOutput(k).uid);
        ASSERT_GE(position, 0) << k;
        EXPECT_EQ(proxy->getOutputUids().at(std::size_t(position)), int(proxy->getOutput(k).uid));
    }

    // The same signal makes a proxy of an ordinary graph generate again; here the count must stay
    // at 1 after the pause.
    proxy->getGraphController()->invalidationSignal(Dc::InvalidationContext(graph));
    settle();
    EXPECT_EQ(generated, 1) << "compiled graphs do not follow invalidations";
}

} // namespace
