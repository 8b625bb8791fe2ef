/*
 * Keeps the linked binary of one graph in step with its edits. Signals from the graph's controller
 * start a timer; when it fires, generateGraphLinkedData cooks the graph, or reads its compiled
 * form, on the main thread, and launchLink hands the assembly to a worker. The result returns to
 * the main thread in storeLinked, which drops it if a newer generation has begun. Waiters learn
 * from pending, timerId and linkFailed whether new data is coming. The buffer itself moves from
 * linkedBuffer to the renders, leaving a weak reference behind.
 */
#include "rendering/graph/QLMGraphProxyData.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"
#include "package/io/description/BuildingBlocks.h"
#include "rendering/concurrency/Executors.h"
#include "rendering/concurrency/Future.h"
#include "rendering/graph/CompiledGraphReadBack.h"
#include "rendering/graph/QLMGraphProxyCook.h"
#include "rendering/graph/QLMGraphProxyLink.h"

#include <QTimerEvent>

#include <algorithm>
#include <exception>
#include <utility>

namespace Dyx::DataRendering {

namespace Dc = Zelk::QLMDataControl;
namespace Content = Zelk::QLMData::Content;

namespace {

// The controller of the graph the URL names among the open packages; null for anything else.
Dc::CompGraphController* findGraphController(const QString& url)
{
    Zelk::Data::DataPointerBox<Content::PackagesList> root;
    {
        // The table's mutex is held just long enough to fetch the list; resolving the URL below
        // runs without it.
        Zelk::Core::ComponentsTable::Holder* holder = Zelk::Core::ComponentsTable::instance();
        QMutexLocker lock(&holder->mutex);
        if (const QSharedPointer<Dc::PackagesListManager> manager = holder->table.getFirst<Dc::PackagesListManager>())
            root = manager->getRootBox();
    }
    if (!root)
        return nullptr;
    const Dc::PkgUrl::ObjectBox object = Dc::PkgUrl::resolve(root.get(), url);
    auto* graph = dynamic_cast<Content::Graph*>(object.get());
    if (!graph)
        return nullptr;
    return Dc::GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Content::Graph>(graph));
}

const Zelk::Core::Log::ChannelLogger& linkerLogger()
{
    static const Zelk::Core::Log::ChannelLogger logger("Linker");
    return logger;
}

} // namespace

QLMGraphProxy::Data::Data(const QString& url, std::optional<QLMGraphProxy::OutputSize> outputSize)
    : url(url)
    , outputSize(outputSize)
    , graphController(findGraphController(url))
{
    if (Dc::CompGraphController* controller = graphController.data()) {
        attributesConnection = controller->attributesChangedSignal.connect([this] { onAttributesChanged(); });
        compiled = hasCompiledGraph();
        // A compiled graph is read again only when its attributes change.
        if (!compiled) {
            connections.append(
                controller->outputAddedSignal.connect([this](unsigned long long at) { onOutputAdded(at); }));
            connections.append(
                controller->outputRemovedSignal.connect([this](unsigned long long at) { onOutputRemoved(at); }));
            connections.append(controller->invalidationSignal.connect(
                [this](const Dc::InvalidationContext& context) { onGraphInvalidated(context); }));
            // Outputs that move need new maps, never a new cook.
            connections.append(
                controller->outputMovedSignal.connect([this](unsigned long long, unsigned long long) {
                    refreshOutputIndexes();
                }));
        }
    }
    // Scheduled even when no controller was found, so that the empty generation sets linkFailed
    // and waiters get an answer.
    scheduleUpdate(firstUpdateDelay);
}

QLMGraphProxy::Data::~Data()
{
    cancelUpdate();
    // The slots capture a bare this, so a connection left in place would call into a destroyed
    // object.
    const QList<boost::signals2::connection> connected = std::exchange(connections, {});
    for (boost::signals2::connection connection : connected)
        connection.disconnect();
    attributesConnection.disconnect();
}

Zelk::Data::DataPointerBox<Content::Graph> QLMGraphProxy::Data::graph() const
{
    if (const Dc::CompGraphController* controller = graphController.data())
        return controller->getGraph();
    return {};
}

Dc::GraphSelection QLMGraphProxy::Data::graphSelection() const
{
    Dc::GraphSelection selection;
    const Zelk::Data::DataPointerBox<Content::Graph> box = graph();
    if (box && box->isInDataTree())
        selection.graph = box;
    return selection;
}

std::shared_ptr<Dc::QLMASMDocument> QLMGraphProxy::Data::getCompiledGraph() const
{
    const Zelk::Data::DataPointerBox<Content::Graph> box = graph();
    const Dc::CompiledGraphListener* listener = box ? Dc::findCompiledGraphListener(box.get()) : nullptr;
    return listener ? listener->document() : nullptr;
}

void QLMGraphProxy::Data::scheduleUpdate(int delay)
{
    // A change makes the coming generation new content, even when a request scheduled it.
    relinking = false;
    // A running timer is not restarted: three changes within the delay give one generation, timed
    // from the first of them.
    if (timerId <= 0)
        timerId = startTimer(delay, Qt::CoarseTimer);
}

void QLMGraphProxy::Data::cancelUpdate()
{
    if (timerId != 0) {
        if (timerId > 0)
            killTimer(timerId);
        timerId = 0;
    }
}

void QLMGraphProxy::Data::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId)
        return;
    // The timer stays set during the step, so requests made meanwhile are dropped.
    generateGraphLinkedData();
    // Qt timers repeat, so this one is killed after its first shot. Until then getPending reports
    // 1 because of timerId; afterwards pending keeps it at 1 while the link runs.
    cancelUpdate();
}

void QLMGraphProxy::Data::onAttributesChanged()
{
    scheduleUpdate(changeUpdateDelay);
}

void QLMGraphProxy::Data::onOutputAdded(unsigned long long)
{
    scheduleUpdate(changeUpdateDelay);
}

void QLMGraphProxy::Data::onOutputRemoved(unsigned long long)
{
    scheduleUpdate(changeUpdateDelay);
}

void QLMGraphProxy::Data::onGraphInvalidated(const Dc::InvalidationContext& context)
{
    const Dc::GraphSelection selection = graphSelection();
    if (selection.graph && context.concerns(selection))
        scheduleUpdate(changeUpdateDelay);
}

CookedGraph QLMGraphProxy::Data::cook() const
{
    return cookProxiedGraph(graph(), outputSize);
}

CookedGraph QLMGraphProxy::Data::readCompiledGraph() const
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // arguments.
    return DataRendering::readCompiledGraph(graph().get(), url);
}

void QLMGraphProxy::Data::generateGraphLinkedData()
{
    // Raised even if this cook brings nothing to link: a link still running for older content then
    // no longer matches and is dropped in storeLinked.
    ++generation;
    // From generation 7 and content generation 5, a change gives 8 and 6, a relink 8 and 5;
    // renders made from content 5 thus stay current.
    if (!std::exchange(relinking, false))
        ++contentGeneration;
    pending = 1;
    CookedGraph cooked = compiled ? readCompiledGraph() : cook();
    inputs = std::move(cooked.inputs);
    cookTimeInputs = std::move(cooked.cookTimeInputs);
    outputs = std::move(cooked.outputs);
    cookErrors = std::move(cooked.errors);
    if (cooked.binary.empty() || outputs.empty()) {
        // Nothing to link: the previous buffer and maps stay, and waiters see the proxy idle.
        pending = 0;
        // An older linked graph that the proxy or a render still holds does not count as failed.
        // No signal is sent on this path.
        linkFailed = linkedBuffer.empty() && takenBuffer.expired();
        return;
    }
    launchLink(std::move(cooked.binary));
}

void QLMGraphProxy::Data::launchLink(std::string binary)
{
    const std::uint64_t launched = generation;
    const QPointer<Data> guard(this);
    // The worker gets its own assembly and no pointer to this object. The guard is tested in the
    // main thread, where the proxy is destroyed, so Data cannot vanish between the test and
    // storeLinked.
    zentask::v1::async(zentask::v1::default_executor,
                       [assembly = std::move(binary)] { return linkForCurrentEngine(assembly); })
        .recover(zentask::v1::main_executor,
                 [guard, launched](zentask::v1::future<LinkedBuffer> linked) {
                     LinkedBuffer buffer;
                     // A link that threw (or never ran) is a failed link: waiters must not hang.
                     try {
                         buffer = std::move(*linked.try_get_moving());
                     } catch (const std::exception& error) {
                         linkerLogger().warning(QStringLiteral("Linking failed: %1").arg(QString::fromUtf8(error.what())));
                     } catch (...) {
                         linkerLogger().warning(QStringLiteral("Linking failed: unknown error"));
                     }
                     if (Data* data = guard.data())
                         data->storeLinked(launched, std::move(buffer));
                 })
        .detach();
}

// With launched 4 and generation 5 the buffer is discarded and pending stays as generation 5 left
// it. A failed link that is current does replace the old buffer, unlike a failed cook, which keeps
// it.
void QLMGraphProxy::Data::storeLinked(std::uint64_t launched, LinkedBuffer buffer)
{
    // A newer generation has replaced the inputs and outputs this buffer was linked from.
    if (launched != generation)
        return;
    linkFailed = buffer.empty();
    linkedBuffer = std::move(buffer);
    takenBuffer.reset();
    takenSize = 0;
    pending = 0;
    // The maps are rebuilt before the signal, so its receivers find indexes that match the new
    // outputs.
    refreshOutputIndexes();
    emit signalLinkedDataGenerated();
}

LinkedBuffer QLMGraphProxy::Data::takeLinked()
{
    if (!linkedBuffer.empty()) {
        // The weak reference is set before the buffer moves out; it lets a second render share the
        // block without the proxy keeping it alive.
        takenBuffer = linkedBuffer.data;
        takenSize = linkedBuffer.size;
        return std::exchange(linkedBuffer, {});
    }
    if (std::shared_ptr<std::uint8_t> held = takenBuffer.lock())
        return LinkedBuffer{std::move(held), takenSize};
    return {};
}

bool QLMGraphProxy::Data::requestLinked()
{
    // A generation is already on its way. relinking is left alone, so a scheduled change still
    // counts as new content.
    if (pending || timerId > 0)
        return true;
    if (linkFailed || !graphController)
        return false;
    scheduleUpdate(firstUpdateDelay);
    // Set after scheduleUpdate, which clears it; a change before the timer fires clears it again.
    relinking = true;
    return true;
}

// Maps cooked outputs to places in the live list, matching by identifier. For live outputs a, b, c
// and cooked outputs a (uid 11) and c (uid 13), outputUids becomes 11, 0, 13, and the index holds
// 11 at 0 and 13 at 2; uid 12 is absent, so getOutputIndex gives -1.
void QLMGraphProxy::Data::refreshOutputIndexes()
{
    outputIndexByUid.clear();
    outputUids.clear();
    const Dc::CompGraphController* controller = graphController.data();
    if (!controller)
        return;
    const std::list<Dc::OutputController*>& list = controller->getOutputControllers();
    outputUids.assign(list.size(), 0);
    for (const CookedGraphOutput& output : outputs) {
        const Dc::OutputController* found = controller->getOutputByIdentifier(output.identifier);
        if (!found)
            continue;
        const auto at = std::find(list.begin(), list.end(), found);
        if (at == list.end())
            continue;
        const int position = int(std::distance(list.begin(), at));
        outputIndexByUid.insert(output.uid, position);
        outputUids[std::size_t(position)] = int(output.uid);
    }
}

} // namespace Dyx::DataRendering
