// The render-thread half of a render job: every sub-graph is linked, its inputs fed, its
// requested outputs rendered (the output pass), then its other listed outputs (the cache
// pass); completed values become result entries and pending render-cache updates.
#include "core/Profiler.h"
#include "core/log/Log.h"
#include "rendering/EngineContext.h"
#include "rendering/GraphHandle.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "rendering/graph/EngineInputDefaults.h"
#include "rendering/graph/GraphRenderImpl.h"
#include "rendering/graph/GraphRenderRequest.h"
#include "quelm/QuelmValueTypeNames.h"

namespace Dyx::DataRendering {

namespace {

using Zelk::Cooker::OutList;

std::vector<std::uint32_t> handleOutputUids(QuelmHandle_* handle)
{
    QuelmHandleDesc_ description{};
    Engine::handleGetDesc(handle, &description);
    std::vector<std::uint32_t> uids;
    uids.reserve(description.outputCount);
    for (std::uint32_t index = 0; index < description.outputCount; ++index) {
        QuelmOutputDesc_ output{};
        Engine::handleGetOutputDesc(handle, index, &output);
        uids.push_back(output.uid);
    }
    return uids;
}

const Zelk::Core::Log::ChannelLogger inputLog("GraphRender");

// The cook's description of an engine input; null when it gave none.
const Zelk::Cooker::Detail::InputDescription* inputDescriptionOf(const details::SubGraph& subGraph, std::uint32_t uid)
{
    if (subGraph.cookedData)
        for (const auto& candidate : subGraph.cookedData->inputDescriptions)
            if (candidate.uid == uid)
                return &candidate;
    return nullptr;
}

const OutList::Output* findRecord(const std::unordered_map<std::int32_t, OutList::Output>& table, std::uint32_t uid)
{
    const auto found = table.find(static_cast<std::int32_t>(uid));
    return found == table.end() ? nullptr : &found->second;
}

std::shared_ptr<Zelk::Data::NodeInstancePath> locatorOf(const OutList::Output& record)
{
    return record.object ? std::make_shared<Zelk::Data::NodeInstancePath>(record.locator) : nullptr;
}

} // namespace

void GraphRender::Impl::render(const EngineContext& context)
{
    const auto finished = [this] {
        emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::Finished, 0, 0, 0));
    };
    try {
        RenderJobState* current = state.get();
        const std::size_t count = current ? current->subGraphs.size() : 0;
        for (std::size_t index = 0; index < count; ++index) {
            details::SubGraph& subGraph = *current->subGraphs[index];
            if (current->stopRequested())
                break;
            emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::Linking, 0, 0, 0));
            subGraph.link(Engine::getCurrentEngineId());
            emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::Linking, 0, 1, 1));
            const LinkedBuffer linked = subGraph.cookedData ? subGraph.cookedData->linked : LinkedBuffer();
            if (current->stopRequested())
                break;
            // A sub-graph that did not cook or link has nothing to render.
            if (linked.empty())
                continue;
            GraphHandle handle = context.createHandle(linked);
            if (!handle.handle())
                continue;
            handle.setMaxNodeSize(current->maxNodeSize);
            const OutList& outList = subGraph.outList;
            {
                std::lock_guard lock(current->pendingMutex);
                current->pending.reserve(current->pending.size() + outList.outputs().size());
            }
            handle.setInputs(collectInputValues(subGraph, handle));

            std::vector<std::uint32_t> outputUids;
            std::vector<std::uint32_t> cacheUids;
            if (outList.hasGraphEntries()) {
                outputUids = handleOutputUids(handle.handle());
            } else {
                outputUids.reserve(20);
                cacheUids.reserve(outList.outputs().size());
                for (const auto& [uid, record] : outList.outputs())
                    ((record.count > 0 || (record.flags & 1)) ? outputUids : cacheUids)
                        .push_back(static_cast<std::uint32_t>(uid));
            }
            if (current->mode == 1)
                cacheUids.clear();
            const Concurrency::stop_token token = current->stopSource.get_token();
            if (token.stop_requested())
                break;

            const OutputHandler onOutput = [this, &subGraph](const EngineEvents::OutputCompleted& event) {
                onOutputCompleted(subGraph, event.value, event.uid);
            };
            emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::RenderingOutputs, 0, 0,
                                                            static_cast<std::int64_t>(outputUids.size())));
            completedCount = 0;
            Zelk::Core::profileBegin("Render outputs");
            if (current->flags & 1) {
                const ProfilingHandler onProfiling = [this, &subGraph](const EngineEvents::ProfilingAvailable& event) {
                    onProfilingAvailable(subGraph, event.index, event.seconds);
                };
                handle.computeOutputs(outputUids, onOutput, onProfiling, token);
            } else {
                handle.computeOutputs(outputUids, onOutput, token);
            }
            Zelk::Core::profileEnd("Render outputs");
            if (token.stop_requested())
                break;
            if (index + 1 == count)
                emit q->finalOutputsComputed();

            emit q->progressChanged(GraphRenderProgress::of(GraphRenderProgress::RenderingCache, 0, 0,
                                                            static_cast<std::int64_t>(cacheUids.size())));
            completedCount = 0;
            Zelk::Core::profileBegin("Render cache");
            handle.computeOutputs(cacheUids, onOutput, token);
            Zelk::Core::profileEnd("Render cache");
        }
    } catch (...) {
        finished();
        throw;
    }
    finished();
}

EngineInputTable GraphRender::Impl::collectInputValues(const details::SubGraph& subGraph, GraphHandle& handle) const
{
    EngineInputTable table;
    QuelmHandleDesc_ description{};
    Engine::handleGetDesc(handle.handle(), &description);
    for (std::uint32_t index = 0; index < description.inputCount; ++index) {
        QuelmInputDesc_ input{};
        Engine::handleGetInputDesc(handle.handle(), index, &input);
        const QSharedPointer<EngineInputValue> value = resolveInputValue(subGraph, input);
        if (!value)
            continue;
        if (const std::optional<QString> fault = inputTypeFault(subGraph, input, *value)) {
            inputLog.error(*fault);
            handle.addError(fault->toStdString());
            continue;
        }
        addEngineInput(table, value);
    }
    return table;
}

std::optional<QString> GraphRender::Impl::inputTypeFault(const details::SubGraph& subGraph,
                                                         const QuelmInputDesc_& input, const EngineInputValue& value)
{
    if (value.type == std::int32_t(input.valueType))
        return std::nullopt;
    const auto* description = inputDescriptionOf(subGraph, input.uid);
    const QString place = description ? QStringLiteral("Graph '%1': the input '%2'")
                                            .arg(description->graphUrl, QString::fromStdString(description->identifier))
                                      : QStringLiteral("The engine input 0x%1").arg(input.uid, 8, 16, QLatin1Char('0'));
    return QStringLiteral("%1 takes values of type %2, not %3: the value is not set")
        .arg(place, QLatin1String(quelmValueTypeName(input.valueType)),
             QLatin1String(quelmValueTypeName(std::uint32_t(value.type))));
}

QSharedPointer<EngineInputValue> GraphRender::Impl::resolveInputValue(const details::SubGraph& subGraph,
                                                                      const QuelmInputDesc_& input) const
{
    const std::uint32_t uid = input.uid;
    const Zelk::Cooker::Detail::InputDescription* description = inputDescriptionOf(subGraph, uid);

    // The request's own values win over everything else.
    if (request) {
        const auto given = request->inputs.constFind(uid);
        if (given != request->inputs.constEnd())
            return given.value();
    }
    if (description && state) {
        for (const QSharedPointer<EngineInputValue>& value : state->inputTable)
            if (value && value->identifier == description->identifier) {
                auto copy = QSharedPointer<EngineInputValue>::create(*value);
                copy->unlockImage();
                copy->uid = uid;
                return copy;
            }
    }
    if (const OutList::Output* bound = findRecord(subGraph.outList.inputs(), uid); bound && bound->image)
        return QSharedPointer<EngineInputValue>::create(uid, bound->image);
    if (QSharedPointer<EngineInputValue> chained = findChainedValue(subGraph, uid))
        return chained;
    // Inputs of the cooker's type codes 255 and 5 have no default to push.
    if (description && (description->typeFlags & 3) == 0)
        return defaultInputValue(input, description->defaultValue);
    return nullptr;
}

QSharedPointer<EngineInputValue> GraphRender::Impl::findChainedValue(const details::SubGraph& subGraph,
                                                                     std::uint32_t uid) const
{
    const OutList::Output* input = findRecord(subGraph.outList.inputs(), uid);
    if (!input || !state)
        return nullptr;
    // The instance path counts: the same node seen through another instance is another value.
    const Zelk::Data::NodeInstancePath wanted = input->object ? input->locator : Zelk::Data::NodeInstancePath();
    for (const GraphRenderResult::Output& output : state->result->outputs) {
        const Zelk::Data::NodeInstancePath found = output.locator ? *output.locator : Zelk::Data::NodeInstancePath();
        if (found != wanted)
            continue;
        if (const auto* image = std::get_if<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(&output.value);
            image && *image)
            return QSharedPointer<EngineInputValue>::create(uid, *image);
        return nullptr;
    }
    return nullptr;
}

void GraphRender::Impl::onOutputCompleted(const details::SubGraph& subGraph, const OutputValue& value, std::uint32_t uid)
{
    ++completedCount;
    emit q->progressChanged(GraphRenderProgress::valueOnly(completedCount));
    const OutList::Output* record = outputRecord(subGraph, uid);
    OutputValue delivered = value;
    // The engine delivers boolean outputs as integers.
    if (const auto* module = std::get_if<Zelk::Module::Value>(&value); module && record && record->asBool)
        if (const int* integer = module->getPtr<int>())
            delivered = Zelk::Module::Value(*integer != 0);
    if (!record) {
        state->result->outputs.append({nullptr, std::move(delivered)});
        return;
    }
    if (record->flags & 1)
        state->result->outputs.append({locatorOf(*record), delivered});
    bool wasEmpty;
    {
        std::lock_guard lock(state->pendingMutex);
        wasEmpty = state->pending.empty();
        state->pending.push_back({std::move(delivered), record->renderCacheEntry});
    }
    if (wasEmpty)
        emit outputsGenerated();
}

const OutList::Output* GraphRender::Impl::outputRecord(const details::SubGraph& subGraph, std::uint32_t uid) const
{
    if (!subGraph.outList.hasGraphEntries())
        return findRecord(subGraph.outList.outputs(), uid);
    const auto records = state->graphOutputRecords.find(&subGraph);
    if (records == state->graphOutputRecords.end())
        return nullptr;
    const auto key = records->second.find(uid);
    return key == records->second.end() ? nullptr : findRecord(subGraph.outList.outputs(), static_cast<std::uint32_t>(key->second));
}

void GraphRender::Impl::onProfilingAvailable(const details::SubGraph& subGraph, std::uint32_t index, float seconds)
{
    const details::CookedLinkedData* data = subGraph.cookedData.get();
    if (!data || index >= data->outputIndexTable.size())
        return;
    const std::uint32_t position = data->outputIndexTable[index];
    if (position >= data->outputUidPaths.size())
        return;
    // The node and every instance node leading to it gather the step's time.
    for (const std::uint32_t nodeUid : data->outputUidPaths[position])
        if (nodeUid != 0) {
            state->profiling[nodeUid] += seconds;
            if (const OutList::Output* record = findRecord(subGraph.outList.outputs(), nodeUid); record && record->nodeUid)
                state->contentProfiling[record->nodeUid] += seconds;
        }
}

} // namespace Dyx::DataRendering
