/*
 * Forwards the calls of the public proxy to its Data object, which holds the state, runs the
 * timer, and cooks and links the graph. Some getters read the live graph through its controller,
 * others return what the last generation stored, so for a while after an edit the two can
 * disagree. A user takes the linked buffer for a render, asks requestLinkedData for a new one once
 * it has been let go, and waits for signalLinkedDataGenerated or for getPending to fall to 0.
 */
#include "rendering/graph/QLMGraphProxy.h"

#include "data/attribute/Vec.h"
#include "control/qlm/renders/GraphSelection.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "rendering/graph/CompiledGraphReadBack.h"
#include "rendering/graph/QLMGraphProxyData.h"

namespace Dyx::DataRendering {

std::shared_ptr<QLMGraphProxy> QLMGraphProxy::create(const QString& url, std::optional<OutputSize> outputSize)
{
    if (url.isEmpty())
        return nullptr;
    return std::shared_ptr<QLMGraphProxy>(new QLMGraphProxy(url, outputSize));
}

QLMGraphProxy::QLMGraphProxy(const QString& url, std::optional<OutputSize> outputSize)
    : m_data(new Data(url, outputSize))
{
    // Connecting after Data is built misses no signal: its constructor just starts a timer, and
    // the first generation runs from the event loop.
    connect(m_data, &Data::signalLinkedDataGenerated, this, &QLMGraphProxy::signalLinkedDataGenerated);
}

QLMGraphProxy::~QLMGraphProxy()
{
    // Data has no parent object, so it is deleted here; that stops its timer and drops its graph
    // connections, and a link still running finds its guard null and discards its result.
    delete m_data;
}

Zelk::QLMDataControl::CompGraphController* QLMGraphProxy::getGraphController() const
{
    return m_data->graphController.data();
}

Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph> QLMGraphProxy::getGraph() const
{
    return m_data->graph();
}

Zelk::QLMDataControl::GraphSelection QLMGraphProxy::getGraphSelection() const
{
    return m_data->graphSelection();
}

int QLMGraphProxy::getOutputIndex(unsigned int uid) const
{
    return m_data->outputIndexByUid.value(uid, -1);
}

const std::vector<QString>& QLMGraphProxy::getCookErrors() const
{
    return m_data->cookErrors;
}

LinkedBuffer QLMGraphProxy::getLinkedBuffer() const
{
    if (!m_data->linkedBuffer.empty())
        return m_data->linkedBuffer;
    return LinkedBuffer{m_data->takenBuffer.lock(), m_data->takenSize};
}

LinkedBuffer QLMGraphProxy::takeLinkedBuffer()
{
    return m_data->takeLinked();
}

bool QLMGraphProxy::linkFailed() const
{
    return m_data->linkFailed;
}

bool QLMGraphProxy::requestLinkedData()
{
    return m_data->requestLinked();
}

std::uint64_t QLMGraphProxy::getContentGeneration() const
{
    return m_data->contentGeneration;
}

const std::vector<int>& QLMGraphProxy::getOutputUids() const
{
    return m_data->outputUids;
}

const CookedGraphInput& QLMGraphProxy::getInput(int position) const
{
    // at() throws std::out_of_range for a position outside the list; -1 turns into the largest
    // size_t and throws as well. The reference ends with the next generation, which replaces the
    // list.
    return m_data->inputs.at(std::size_t(position));
}

int QLMGraphProxy::getInputCount() const
{
    return int(m_data->inputs.size());
}

const std::map<std::string, std::set<std::string>>& QLMGraphProxy::getCookTimeInputs() const
{
    return m_data->cookTimeInputs;
}

const CookedGraphOutput& QLMGraphProxy::getOutput(int position) const
{
    return m_data->outputs.at(std::size_t(position));
}

int QLMGraphProxy::getOutputCount() const
{
    return int(m_data->outputs.size());
}

bool QLMGraphProxy::getPhysicalSize(float& x, float& y, float& z) const
{
    // A compiled graph answers from its document alone: without a size there the result is false,
    // with no fallback to the controller's attributes.
    if (const auto document = m_data->getCompiledGraph()) {
        const auto size = readCompiledPhysicalSize(document, m_data->url);
        if (!size)
            return false;
        x = (*size)[0];
        y = (*size)[1];
        z = (*size)[2];
        return true;
    }
    const Zelk::QLMDataControl::CompGraphController* controller = m_data->graphController.data();
    const Zelk::QLMDataControl::AttributesController* attributes =
        controller ? controller->getAttributesController() : nullptr;
    Zelk::Data::Vec<float, 3> size;
    if (!attributes || !attributes->getPhysicalSize(size))
        return false;
    x = size[0];
    y = size[1];
    z = size[2];
    return true;
}

int QLMGraphProxy::getGraphOutputCount() const
{
    const Zelk::QLMDataControl::CompGraphController* controller = m_data->graphController.data();
    // Counts the live graph's outputs, whereas getOutputCount counts those of the last cook.
    return controller ? int(controller->getOutputCount()) : 0;
}

int QLMGraphProxy::getPending() const
{
    // A scheduled generation counts: a waiter that saw 0 before the first cook would give up on
    // linked data that is about to come.
    return m_data->pending || m_data->timerId > 0 ? 1 : 0;
}

} // namespace Dyx::DataRendering
