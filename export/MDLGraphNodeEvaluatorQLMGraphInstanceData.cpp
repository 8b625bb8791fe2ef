/*
 * Runs the renders behind a QLM graph instance node and keeps their results as one record per
 * output connector. A change seen here that needs a new render starts a short timer, whose end
 * calls renderOutputs; that collects the inputs, takes the linked graph from the shared proxy and
 * sends the work to the render thread. If the graph is not linked yet, the proxy's signal leads
 * back to renderOutputs. The result returns on the application's thread through onRenderFinished,
 * which accepts only the latest serial, and onOutputsRendered replaces the records. Colour space
 * changes skip all this and only alter the gamma of existing records.
 */
#include "export/MDLGraphNodeEvaluatorQLMGraphInstanceData.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/SurfaceFormat.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/mdl/MDLGraph.h"
#include "control/mdl/exporters/MDLExporter.h"
#include "control/mdl/nodes/MDLGraphNodeControllerQLMGraphInstance.h"
#include "export/MDLGraphNodeEvaluatorQLMGraphInstance.h"
#include "export/QLMGraphInstanceNodeParameterController.h"
#include "export/QLMGraphInstanceRender.h"
#include "export/QLMGraphInstanceRenderInputs.h"
#include "export/QLMGraphNodeTextureParameters.h"
#include "export/QLMGraphOutputData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/parameters/OutputController.h"
#include "rendering/EngineComponent.h"
#include "rendering/concurrency/QThreadExecutor.h"
#include "rendering/graph/QLMGraphProxy.h"
#include "rendering/graph/QLMGraphProxyMgr.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimerEvent>

#include <exception>
#include <new>

namespace Dyx::MDLDataEvaluation {

using Zelk::QLMDataControl::CompGraphController;
using Zelk::QLMDataControl::OutputController;
using Zelk::QLMDataControl::UsageController;
using InstanceController = MDLDataControl::MDLGraphNodeControllerQLMGraphInstance;

namespace {

constexpr Zelk::Core::Log::ChannelLogger gammaLog("IRay/Evaluation");

// Changes come in bursts (one message per edited value): one render 100 ms after the first.
constexpr int qlmInstanceRenderDelayMs = 100;

InstanceController* qlmInstanceControllerOf(const MDLGraphNodeEvaluatorQLMGraphInstance* evaluator)
{
    return dynamic_cast<InstanceController*>(evaluator->getNodeController());
}

// The image name of the rendered graph output: stable for the node's MDL graph, its uid and
// the output, so that every export writes it to the same file.
std::string renderedImageName(const InstanceController& controller, const OutputController& output)
{
    const auto* node = dynamic_cast<const MDLData::Content::MDLGraphNode*>(controller.getData().get());
    const auto* mdlGraph = node ? Zelk::Data::findAncestor<MDLData::Content::MDLGraph>(node) : nullptr;
    if (!mdlGraph)
        return std::string();
    const std::string graphPath = MDLDataControl::MDLExporter::getObjectPath(
        MDLDataControl::MDLExporter::ObjectBox(const_cast<MDLData::Content::MDLGraph*>(mdlGraph)));
    return QLMGraphOutputData::imageNameFor(graphPath, node->uid.value(), output.getIdentifier().toStdString());
}

// Whether a node of the graph is the output bridge of that output uid.
bool hasOutputBridge(const Zelk::QLMData::Content::Graph& graph, unsigned int outputUid)
{
    for (const Zelk::Data::BaseObject* object : graph.compNodes) {
        // Relies on compNodes holding CompNode objects only. A node with another implementation
        // gives a null bridge and is passed over.
        const auto* node = static_cast<const Zelk::QLMData::Content::CompNode*>(object);
        const auto* bridge = node->compImplementation.valueAs<Zelk::QLMData::Content::CompOutputBridge>();
        if (bridge && bridge->output.value() == outputUid)
            return true;
    }
    return false;
}

} // namespace

// The order counts: useProxy needs the url, the watches need the proxy's graph, and the render
// request comes last because it needs the proxy. An empty url leaves proxy null, and renderOutputs
// then returns before asking the engine for anything.
MDLGraphNodeEvaluatorQLMGraphInstanceData::MDLGraphNodeEvaluatorQLMGraphInstanceData(
    MDLGraphNodeEvaluatorQLMGraphInstance* evaluator_)
    : evaluator(evaluator_)
{
    createParameterController();
    const InstanceController* controller = qlmInstanceControllerOf(evaluator);
    url = controller ? controller->getQLMGraphUrl() : std::string();
    useProxy();
    if (proxy)
        trackGraphOutputs(proxy->getGraphController());
    connectOutputConnectors();
    renderOutputs();
}

MDLGraphNodeEvaluatorQLMGraphInstanceData::~MDLGraphNodeEvaluatorQLMGraphInstanceData()
{
    if (renderTimerId > 0)
        killTimer(renderTimerId);
    renderTimerId = 0;
    outputConnections.clear();
    usageConnections.clear();
    connections.clear();
    // A render still running ends on the render thread; its continuation finds this gone.
    stopSource.request_stop();
}

// Three kinds of change, by cost: node parameters are applied to the records at hand, other
// parameters need a new render, and common parameters may need a proxy of another size as well.
void MDLGraphNodeEvaluatorQLMGraphInstanceData::createParameterController()
{
    parameterController = std::make_shared<QLMGraphInstanceNodeParameterController>(evaluator->getNodeController());
    connect(parameterController.get(), &QLMGraphInstanceNodeParameterController::signalCommonParametersChanged, this,
            &MDLGraphNodeEvaluatorQLMGraphInstanceData::onCommonParametersChanged);
    connect(parameterController.get(), &QLMGraphInstanceNodeParameterController::signalParametersChanged, this,
            &MDLGraphNodeEvaluatorQLMGraphInstanceData::scheduleRender);
    connect(parameterController.get(), &QLMGraphInstanceNodeParameterController::signalNodeParametersChanged, this,
            &MDLGraphNodeEvaluatorQLMGraphInstanceData::onNodeParametersChanged);
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::useProxy()
{
    // The old proxy may live on for other instances; still connected, it would start renders here
    // for a graph no longer used.
    if (proxy)
        disconnect(proxy.get(), nullptr, this, nullptr);
    proxySize = instanceOutputSize(*evaluator);
    proxy = url.empty() ? nullptr : DataRendering::QLMGraphProxyMgr::sGetOrCreate()->getProxy(url, proxySize);
    if (proxy)
        connect(proxy.get(), &DataRendering::QLMGraphProxy::signalLinkedDataGenerated, this,
                &MDLGraphNodeEvaluatorQLMGraphInstanceData::onLinkedDataGenerated);
}

// Decides whether an announcement concerns this node. With renderedContent and the proxy's
// generation both at 4 and no request open, it is ignored; at generation 5 it renders. While
// awaitingLink is set it renders even at 4, because the last attempt found no linked buffer.
void MDLGraphNodeEvaluatorQLMGraphInstanceData::onLinkedDataGenerated()
{
    // Another user of the shared proxy asked for its graph again: nothing new to render here.
    if (!awaitingLink && proxy && renderedContent == proxy->getContentGeneration())
        return;
    renderOutputs();
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onCommonParametersChanged()
{
    // Another size is another cook: the proxy of that size announces its linked graph.
    if (instanceOutputSize(*evaluator) != proxySize)
        useProxy();
    scheduleRender();
}

bool MDLGraphNodeEvaluatorQLMGraphInstanceData::isBusy() const
{
    // Covers the stages from a change to its records: the timer runs, the proxy has work pending,
    // the render is out. A timer id of 0 means none, and pendingRender is emptied when the result
    // is taken in, so a finished render no longer keeps the node busy.
    return renderTimerId > 0 || (proxy && proxy->getPending() == 1) || pendingRender.valid();
}

// Throws as well as answers: a render that ran out of memory ends in std::bad_alloc. Otherwise
// render and cook errors come first, since they may explain every output; an output that is linked
// but has no record follows, and an image that cannot be looked up is told only if nothing is
// missing.
std::optional<QString> MDLGraphNodeEvaluatorQLMGraphInstanceData::getFailureCause() const
{
    const auto* controller = evaluator->getNodeController();
    if (!controller)
        return std::nullopt;
    // The first output the node's links use that has no record, and the first whose rendered
    // image the material cannot look up.
    const auto& connectors = controller->getOutputConnectors();
    const Zelk::QLMDataControl::OutputConnectorController* missing = nullptr;
    int missingPosition = -1;
    std::optional<QString> unusable;
    // Ends at the first linked output without a record. Before any render is taken in, outputs is
    // empty, so a linked position 0 already counts as missing: 0 < 0 fails and the record is null.
    for (int position = 0; position < int(connectors.size()) && !missing; ++position) {
        if (connectors.at(position)->getLinkedConnectors().isEmpty())
            continue;
        const QLMGraphOutputData* record =
            std::size_t(position) < outputs.size() ? outputs[std::size_t(position)].get() : nullptr;
        if (!record) {
            missing = connectors.at(position);
            missingPosition = position;
        } else if (record->failure() && !unusable)
            unusable = tr("the image of output '%1' cannot be looked up: %2")
                           .arg(QString::fromStdString(connectors.at(position)->getIdentifier()),
                                QString::fromStdString(*record->failure()));
    }
    // No memory is no fault of the graph: the run ends with the out-of-memory line.
    if (renderOutOfMemory)
        throw std::bad_alloc();
    if (!renderFailure.isEmpty())
        return tr("the render failed: %1").arg(renderFailure);
    // What the cook could not use is missing from every output, rendered or not.
    if (proxy && !proxy->getCookErrors().empty())
        return tr("the cook failed: %1").arg(proxy->getCookErrors().front().simplified());
    if (!missing)
        return unusable;
    // From here an output is missing, and the causes are tried in the order a render needs things:
    // graph, engine, link, bridge node. The first test also lets the later ones use proxy and its
    // graph controller.
    if (!proxy || !proxy->getGraphController()) {
        const auto* instance = dynamic_cast<const InstanceController*>(controller);
        const std::optional<QString> reason = instance ? instance->unusableGraphReason() : std::nullopt;
        return reason.value_or(tr("the graph is not found"));
    }
    if (!Zelk::Core::ComponentsTable::get<DataRendering::EngineComponent>())
        return tr("no render engine is available");
    if (proxy->linkFailed())
        return tr("the graph could not be cooked or linked");
    const auto* instance = dynamic_cast<const InstanceController*>(controller);
    const OutputController* output = instance ? instance->getBridgedOutput(missingPosition) : nullptr;
    const Zelk::QLMData::Content::Graph* graph = proxy->getGraphController()->getGraph().get();
    if (output && graph && !hasOutputBridge(*graph, output->getUid()))
        return tr("its output '%1' (uid %2) has no output bridge node: a compOutputBridge node naming the output "
                  "feeds it")
            .arg(output->getIdentifier())
            .arg(output->getUid());
    return tr("the engine delivered no result for output '%1'").arg(QString::fromStdString(missing->getIdentifier()));
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::scheduleRender()
{
    // A running timer is left alone, so constant editing cannot put the render off. Changes at 0,
    // 40 and 90 ms share the render at about 100 ms; one at 120 ms starts a new timer.
    if (renderTimerId <= 0)
        renderTimerId = startTimer(qlmInstanceRenderDelayMs, Qt::CoarseTimer);
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != renderTimerId)
        return;
    // Qt timers repeat until killed. The id is cleared before the render, so a change arriving
    // during it can start a timer of its own.
    killTimer(renderTimerId);
    renderTimerId = 0;
    renderOutputs();
}

// Replaces whatever render is under way. The old records stay in outputs until new ones arrive,
// also when this call ends early for want of a proxy, engine, inputs or linked graph.
void MDLGraphNodeEvaluatorQLMGraphInstanceData::renderOutputs()
{
    // Asks the running render to stop. A stop source cannot be reset once stopped, so the next
    // render needs a new one; with the old one its token would be stopped from the start.
    stopSource.request_stop();
    stopSource = Concurrency::stop_source();
    pendingRender = {};
    // The number tells results apart: one that arrives for an older request no longer matches
    // renderSerial and is dropped.
    const std::uint64_t serial = ++renderSerial;
    renderFailure.clear();
    renderOutOfMemory = false;
    if (!proxy)
        return;
    const QSharedPointer<DataRendering::EngineComponent> engine =
        Zelk::Core::ComponentsTable::get<DataRendering::EngineComponent>();
    if (!engine)
        return;
    std::optional<DataRendering::EngineInputTable> inputs = collectQLMGraphInstanceInputs(*evaluator, *proxy);
    if (!inputs)
        return;
    DataRendering::LinkedBuffer linked = proxy->takeLinkedBuffer();
    if (linked.empty() || linked.size == 0) {
        // Not linked yet, or let go by the renders that took it: the proxy announces the next.
        awaitingLink = proxy->requestLinkedData();
        return;
    }
    awaitingLink = false;
    // Noted at the request, not at the delivery, so a repeated announcement of the same content
    // does not cancel this render and start it again.
    renderedContent = proxy->getContentGeneration();
    QLMGraphInstanceRenderRequest request{std::move(*inputs), std::move(linked), outputUidsToRender(*evaluator, *proxy),
                                          stopSource.get_token()};
    // Runs on the render thread, where this object may already be gone: the lambda owns the
    // request and does not capture this.
    zentask::v1::future<RenderResult> render = engine->runWithEngineContext(
        [request = std::move(request)](DataRendering::EngineContext& context) mutable {
            return renderQLMGraphInstance(context, request);
        });
    // Must come before the continuation is attached. Set afterwards, it would stay valid for a
    // render already taken in, and isBusy would not end.
    pendingRender = render;
    // A render that finished already is taken in at once, inside this call: it empties
    // pendingRender, so the chain hangs on the local copy.
    const QPointer<MDLGraphNodeEvaluatorQLMGraphInstanceData> guard(this);
    // The continuation gets the finished future, not its value, so failures reach onRenderFinished
    // too. It runs on the application's thread, where the guard is tested before use; detach lets
    // it run with no future kept for it.
    render
        .recover(Concurrency::QThreadExecutor(QCoreApplication::instance()->thread()),
                 [guard, serial](zentask::v1::future<RenderResult> done) {
                     if (guard)
                         guard->onRenderFinished(serial, done);
                 })
        .detach();
}

// With render 2 still running when render 3 is requested, renderSerial is 3: the end of render 2
// leaves everything as it is, and only serial 3 gets past the check.
void MDLGraphNodeEvaluatorQLMGraphInstanceData::onRenderFinished(std::uint64_t serial,
                                                                 const zentask::v1::future<RenderResult>& result)
{
    // A superseded render neither ends the wait for the newer one nor replaces its records.
    if (serial != renderSerial)
        return;
    // Emptied first, so listeners of the signal sent from onOutputsRendered no longer see this
    // render as pending.
    pendingRender = {};
    // Covers the reading of the result and the building of the records alike; a failure in either
    // is kept in a field for getFailureCause, as nobody waits on this call.
    try {
        const std::optional<RenderResult> events = result.try_get();
        if (events)
            onOutputsRendered(*events);
    } catch (const std::bad_alloc&) {
        // This continuation's exceptions go nowhere: the action asking for the failure ends.
        renderOutOfMemory = true;
    } catch (const std::exception& failure) {
        renderFailure = QString::fromUtf8(failure.what());
    } catch (...) {
        renderFailure = tr("unknown error");
    }
}

namespace {

// The record of a rendered graph output for the output connector at that position, which
// bridges it; null for an event without a value.
std::shared_ptr<QLMGraphOutputData> recordOf(const DataRendering::EngineEvents::OutputCompleted& event,
                                             const InstanceController& controller, int position,
                                             const OutputController& rendered, Zelk::IRay::Context* sdkContext)
{
    if (const auto* image = std::get_if<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(&event.value)) {
        if (!*image)
            return nullptr;
        const bool floatingPoint = Zelk::Surfaces::isFloatingPoint((*image)->getDesc().pixelFormat);
        const int gammaMode = controller.getOutputColorSpaceMode(position, floatingPoint);
        int kind = QLMGraphOutputData::Color;
        switch (controller.getOutputKind(position)) {
        case InstanceController::OutputKind::Normal: kind = QLMGraphOutputData::Normal; break;
        case InstanceController::OutputKind::Grey: kind = QLMGraphOutputData::Grey; break;
        default: break;
        }
        return std::make_shared<QLMGraphOutputData>(sdkContext, event, gammaMode, kind,
                                                    renderedImageName(controller, rendered));
    }
    const auto* module = std::get_if<Zelk::Module::Value>(&event.value);
    if (!module)
        return nullptr;
    // A plain value is given no gamma, kind or image name. For a boolean output the integer 0
    // becomes false, and 1 or 2 becomes true.
    auto record = std::make_shared<QLMGraphOutputData>(sdkContext, event);
    // The engine has no boolean type: a boolean output arrives as an integer, which the node's
    // bool output must not hand on.
    if (const int* integer = module->getPtr<int>();
        integer && std::dynamic_pointer_cast<Zelk::IRay::MDLTypeBoolean>(controller.getOutputType(position).type))
        record->setValue(Zelk::Module::Value(*integer != 0));
    return record;
}

} // namespace

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onOutputsRendered(const RenderResult& events)
{
    // Falls back to one in each direction, so that without a proxy no size of an earlier render
    // lingers.
    physicalSize = {1.0f, 1.0f, 1.0f};
    const CompGraphController* graph = proxy ? proxy->getGraphController() : nullptr;
    if (proxy)
        proxy->getPhysicalSize(physicalSize[0], physicalSize[1], physicalSize[2]);
    // If this is null, outputs ends up empty, so the loops below do not reach the controller.
    const InstanceController* controller = qlmInstanceControllerOf(evaluator);
    // One record per output connector, in the bridgings' order: each takes the render of the
    // graph output its bridging names.
    outputs.assign(controller && graph ? std::size_t(controller->getOutputConnectors().size()) : 0, nullptr);
    ++deliveredRenders;
    Zelk::IRay::Context* sdkContext = evaluator->context ? evaluator->context->sdkContext : nullptr;
    // Goes from the event's uid to its index in the proxy, and from there to the graph's output
    // controller. A negative index or one past the graph's outputs skips the event.
    for (const DataRendering::EngineEvents::OutputCompleted& event : events) {
        const int index = proxy ? proxy->getOutputIndex(event.uid) : -1;
        const OutputController* rendered = graph && index >= 0 && std::size_t(index) < graph->getOutputCount()
                                               ? graph->getOutputAt(std::size_t(index))
                                               : nullptr;
        if (!rendered)
            continue;
        // No stop at the first match, as several connectors may bridge one graph output. With
        // bridgings A, B, A the render of A fills positions 0 and 2, each with its own record,
        // since kind and gamma are asked for by position.
        for (int position = 0; position < int(outputs.size()); ++position)
            if (controller->getBridgedOutput(position) == rendered)
                outputs[std::size_t(position)] = recordOf(event, *controller, position, *rendered, sdkContext);
    }
    // Before the signal, so that whoever evaluates on it gets records with the node's parameters
    // already applied.
    applyNodeParameters();
    emit signalIRayTextureChanged();
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::applyNodeParameters()
{
    // The namespace is needed: the member of the same name hides the free function.
    MDLDataEvaluation::applyNodeParameters(*evaluator, outputs, physicalSize);
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onNodeParametersChanged()
{
    applyNodeParameters();
    emit signalIRayTextureChanged();
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::connectOutputConnectors()
{
    const auto* controller = evaluator->getNodeController();
    if (!controller)
        return;
    // A copy: the list may change while the watches are made.
    const auto connectors = controller->getOutputConnectors();
    for (auto* connector : connectors) {
        const std::string identifier = connector->getIdentifier();
        // The handlers keep the identifier, not the connector, and look it up when called; a
        // connector that is gone by then is found as null and ignored.
        connections.emplace_back(connector->linkAddedSignal.connect([this, identifier] { onOutputConnectorLinked(identifier); }));
        connections.emplace_back(
            connector->linkRemovedSignal.connect([this, identifier] { onOutputConnectorUnlinked(identifier); }));
    }
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onOutputConnectorLinked(const std::string& identifier)
{
    const auto* controller = evaluator->getNodeController();
    const auto* connector = controller ? controller->getOutputConnectorByIdentifier(identifier) : nullptr;
    // Only the first link makes the output needed.
    if (connector && connector->getLinkedConnectorCount() <= 1)
        scheduleRender();
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onOutputConnectorUnlinked(const std::string& identifier)
{
    const auto* controller = evaluator->getNodeController();
    const auto* connector = controller ? controller->getOutputConnectorByIdentifier(identifier) : nullptr;
    // Going from two links to one still needs the output; only at zero does the set of outputs to
    // render change.
    if (connector && connector->getLinkedConnectorCount() == 0)
        scheduleRender();
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::trackGraphOutputs(CompGraphController* graph)
{
    if (!graph || !graph->getGraph() || !graph->getGraph()->isInDataTree())
        return;
    const std::list<OutputController*> current = graph->getOutputControllers();
    for (OutputController* output : current)
        trackOutput(output);
    connections.emplace_back(graph->outputAddedSignal.connect(
        [this, graph](std::uint64_t index) { onGraphOutputAdded(graph, index); }));
    connections.emplace_back(graph->outputRemovedSignal.connect(
        [this, graph](std::uint64_t index) { onGraphOutputRemoved(graph, index); }));
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onGraphOutputAdded(CompGraphController* graph, std::uint64_t index)
{
    if (OutputController* output = graph->getOutputAt(std::size_t(index)))
        trackOutput(output);
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::onGraphOutputRemoved(CompGraphController* graph, std::uint64_t index)
{
    if (OutputController* output = graph->getOutputAt(std::size_t(index)))
        untrackOutput(output);
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::trackOutput(OutputController* output)
{
    auto* usages = output ? output->getUsagesController() : nullptr;
    if (!usages)
        return;
    for (UsageController* usage : usages->getUsageControllers())
        trackUsage(output, usage);
    outputConnections.emplace(output, usages->usageInserted.connect(
                                          [this, output](UsageController* usage, std::size_t) { trackUsage(output, usage); }));
    outputConnections.emplace(
        output, usages->usageRemoved.connect([this](UsageController* usage, std::size_t) { untrackUsage(usage); }));
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::untrackOutput(OutputController* output)
{
    if (auto* usages = output->getUsagesController())
        for (UsageController* usage : usages->getUsageControllers())
            untrackUsage(usage);
    outputConnections.erase(output);
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::trackUsage(const OutputController* output, UsageController* usage)
{
    if (!usage)
        return;
    // The effective colour space follows the usage's own one and, when that is empty, its name.
    const auto changed = [this, output, usage] { onUsageChanged(output, usage); };
    // The lambda holds output and usage as plain pointers, so these watches must be gone before
    // either is destroyed; untrackUsage sees to it on removal.
    usageConnections.emplace(usage, usage->colorSpaceChanged.connect(changed));
    usageConnections.emplace(usage, usage->nameChanged.connect(changed));
}

void MDLGraphNodeEvaluatorQLMGraphInstanceData::untrackUsage(UsageController* usage)
{
    usageConnections.erase(usage);
}

// Carries a changed colour space into the records without a render. Every record whose connector
// bridges the output is visited, and a signal is sent for each position whose gamma really
// changed.
void MDLGraphNodeEvaluatorQLMGraphInstanceData::onUsageChanged(const OutputController* output, const UsageController* usage)
{
    const InstanceController* controller = qlmInstanceControllerOf(evaluator);
    for (int position = 0; controller && position < int(outputs.size()); ++position) {
        // A copy of the pointer keeps the record alive through the steps below, even if outputs is
        // refilled meanwhile.
        const std::shared_ptr<QLMGraphOutputData> record = outputs[std::size_t(position)];
        if (!record || controller->getBridgedOutput(position) != output)
            continue;
        const std::string colorSpace = usage->getEffectiveColorSpace(record->getKind() == QLMGraphOutputData::Normal);
        const int mode = QLMGraphOutputData::gammaModeForColorSpace(QString::fromStdString(colorSpace));
        if (mode == record->getGammaMode())
            continue;
        if (!record->setGammaMode(mode)) {
            gammaLog.warning(QStringLiteral("The gamma of output '%1' cannot be changed").arg(output->getIdentifier()));
            continue;
        }
        emit signalOutputGammaChanged(position);
    }
}

} // namespace Dyx::MDLDataEvaluation
