/*
 * Translates the record signals of a graph's two IO listeners into boost signals that carry the
 * side and a property description. The constructor connects both listeners through
 * connectListener, whose lambdas fix the side, so one set of handlers serves inputs and outputs.
 * Each handler except the one for removal builds a new description and stays silent when none can
 * be made.
 */
#include "control/module/ModuleGraphIOWatcher.h"

#include "control/module/ModuleGraphController.h"
#include "control/module/ModuleGraphPluginDesc.h"

namespace Dyx::ModuleDataControl {

using MDLData::Content::MDLGraph;

ModuleGraphIOWatcher::ModuleGraphIOWatcher(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> graph_)
    : graph(graph_.get())
{
    if (ModuleGraphController* controller = getGraphController()) {
        connectListener(controller->getInputsListener(), Zelk::Module::IOTypeInput);
        connectListener(controller->getOutputsListener(), Zelk::Module::IOTypeOutput);
    }
}

ModuleGraphIOWatcher::~ModuleGraphIOWatcher()
{
    // With the box emptied, getGraphController returns null.
    graph = {};
}

// Looked up anew on each call, so a graph that has left the data tree since construction gives
// null, which isLive relies on.
ModuleGraphController* ModuleGraphIOWatcher::getGraphController() const
{
    auto* content = dynamic_cast<MDLGraph*>(graph.get());
    if (!content || !content->isInDataTree())
        return nullptr;
    return ModuleGraphController::sGetController(ModuleGraphController::GraphBox(content));
}

void ModuleGraphIOWatcher::connectListener(const ModuleGraphIOListener& listener, Zelk::Module::IOType ioType)
{
    // Passing this as the context object makes Qt drop these connections when the watcher or the
    // listener is destroyed, so the captured pointer is not used afterwards.
    connect(&listener, &ModuleGraphIOListener::graphIOAddedTopPriority, this,
            [this, ioType](const GraphIO& io, std::size_t pos) { onGraphIOAddedTopPriority(ioType, io, pos); });
    connect(&listener, &ModuleGraphIOListener::graphIOAdded, this,
            [this, ioType](const GraphIO& io, std::size_t pos) { onGraphIOAdded(ioType, io, pos); });
    connect(&listener, &ModuleGraphIOListener::graphIOMoved, this,
            [this, ioType](const GraphIO& io, std::size_t, std::size_t newPos) { onGraphIOMoved(ioType, io, newPos); });
    connect(&listener, &ModuleGraphIOListener::graphIORemoved, this,
            [this, ioType](const GraphIO& io, std::size_t) { onGraphIORemoved(ioType, io); });
    connect(&listener, &ModuleGraphIOListener::graphIORenamed, this,
            [this, ioType](const GraphIO& io, const std::string& oldName) { onGraphIORenamed(ioType, io, oldName); });
    connect(&listener, &ModuleGraphIOListener::graphIOChanged, this,
            [this, ioType](const GraphIO& io) { onGraphIOChanged(ioType, io); });
}

void ModuleGraphIOWatcher::onGraphIOAddedTopPriority(Zelk::Module::IOType ioType, const GraphIO& io, std::size_t pos)
{
    if (const PropertyPtr desc = createGraphIOPropertyDesc(ioType, io))
        graphIOAddedTopPrioritySignal(ioType, desc, pos);
}

void ModuleGraphIOWatcher::onGraphIOAdded(Zelk::Module::IOType ioType, const GraphIO& io, std::size_t pos)
{
    if (const PropertyPtr desc = createGraphIOPropertyDesc(ioType, io))
        graphIOAddedSignal(ioType, desc, pos);
}

// Only the new position is passed on; the lambda in connectListener drops the old one. The move is
// ignored once the graph has no controller.
void ModuleGraphIOWatcher::onGraphIOMoved(Zelk::Module::IOType ioType, const GraphIO& io, std::size_t newPos)
{
    if (!isLive())
        return;
    if (const PropertyPtr desc = createGraphIOPropertyDesc(ioType, io))
        graphIOMovedSignal(ioType, desc, newPos);
}

// The listener has already cleared the record's nodeController by now, so subscribers get the
// property name instead of a description.
void ModuleGraphIOWatcher::onGraphIORemoved(Zelk::Module::IOType ioType, const GraphIO& io)
{
    graphIORemovedSignal(ioType, getGraphIOPropertyName(ioType, io));
}

// io.name still holds the old identifier here, because the listener refreshes it after emitting;
// oldName carries the same text to subscribers.
void ModuleGraphIOWatcher::onGraphIORenamed(Zelk::Module::IOType ioType, const GraphIO& io, const std::string& oldName)
{
    if (!isLive())
        return;
    if (const PropertyPtr desc = createGraphIOPropertyDesc(ioType, io))
        graphIORenamedSignal(ioType, desc, oldName);
}

void ModuleGraphIOWatcher::onGraphIOChanged(Zelk::Module::IOType ioType, const GraphIO& io)
{
    if (const PropertyPtr desc = createGraphIOPropertyDesc(ioType, io))
        graphIOChangedSignal(ioType, desc);
}

} // namespace Dyx::ModuleDataControl
