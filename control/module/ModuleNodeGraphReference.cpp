// The share of ModuleNodeController that serves nodes instancing another graph: following
// the referenced graph by its path, the description rebuilt from it and kept in step, and
// the ghost description of a graph that cannot be found.

#include "control/module/ModuleNodeController.h"

#include "module/ScopedName.h"
#include "control/module/MDLGraphIsAliveChangeNotifier.h"
#include "control/module/ModuleDataComponent.h"
#include "control/module/ModuleGraphController.h"
#include "control/module/ModuleGraphIOListener.h"
#include "control/module/ModuleGraphPluginDesc.h"
#include "control/module/ModuleGraphPluginDescUpdater.h"
#include "package/content/components/DataComponent.h"

#include <QCoreApplication>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;

namespace {

QString trNode(const char* text)
{
    return QCoreApplication::translate("Dyx::ModuleDataControl::ModuleNodeController", text);
}

// A type the registered modules name, else the text parsed.
Zelk::Module::Type ghostInputType(const std::string& text)
{
    for (const auto& component : Zelk::QLMDataControl::registeredDataComponents())
        if (const auto module = component.dynamicCast<ModuleDataComponent>()) {
            const Zelk::Module::Type type = module->getTypeFromString(text);
            if (type.kind != Zelk::Module::KindNone)
                return type;
        }
    return Zelk::Module::Type::fromString(text);
}

std::shared_ptr<Zelk::Module::PropertyDesc> ghostProperty(const std::string& name, Zelk::Module::Type type,
                                                          const char* label)
{
    auto property = std::make_shared<Zelk::Module::PropertyDesc>(name, std::move(type));
    property->annotations.entries["displayName"] = trNode(label).arg(QString::fromStdString(name)).toStdString();
    return property;
}

} // namespace

std::string ModuleNodeController::getReferenceGraphPath() const
{
    const NodeBox node = getMDLGraphNode();
    const auto* graphInstance = node ? node->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>() : nullptr;
    return graphInstance ? graphInstance->path.value() : std::string();
}

void ModuleNodeController::setReferenceGraphPath(const std::string& path)
{
    disconnectFromReferenceGraph();
    if (!referenceGraphNotifier || referenceGraphNotifier->getUrl().toStdString() != path) {
        referenceGraphNotifier = std::make_unique<MDLGraphIsAliveChangeNotifier>(QString::fromStdString(path));
        referenceGraphNotifier->isAliveChanged.connect([this](bool alive, Zelk::Data::ModificationContext*) {
            if (alive)
                connectToReferenceGraph();
            else
                disconnectFromReferenceGraph();
        });
    }
    connectToReferenceGraph();
}

void ModuleNodeController::connectToReferenceGraph()
{
    const Zelk::Data::DataPointerBox<MDLGraph> graph = getReferenceGraph();
    ModuleGraphController* referenced =
        graph && graph->isInDataTree() ? ModuleGraphController::sGetController(graph) : nullptr;
    if (referenced) {
        auto updater = std::make_unique<ModuleGraphPluginDescUpdater>(referenced, pluginDesc);
        pluginDescUpdater = std::move(updater);
        // One set of relays per referenced graph: a reconnection replaces them.
        referenceRelays.clear();
        for (auto* signal : {&referenced->graphIdentifierChangedSignal, &referenced->graphLabelChangedSignal,
                             &referenced->graphDescriptionChangedSignal})
            referenceRelays.emplace_back(signal->connect([this] { emit guiInfosChanged(); }));
        fillPluginDescFromGraph(referenced);
        emit guiInfosChanged();
    }
    addGhostProperties();
}

void ModuleNodeController::disconnectFromReferenceGraph()
{
    pluginDescUpdater.reset();
    const NodeBox node = getMDLGraphNode();
    if (node && node->isInDataTree())
        emit guiInfosChanged();
}

Zelk::Data::DataPointerBox<MDLGraph> ModuleNodeController::getReferenceGraph() const
{
    return referenceGraphNotifier ? referenceGraphNotifier->getGraph() : Zelk::Data::DataPointerBox<MDLGraph>();
}

Zelk::QLMDataControl::GraphController* ModuleNodeController::getReferencedGraphController() const
{
    const Zelk::Data::DataPointerBox<MDLGraph> graph = getReferenceGraph();
    return graph && graph->isInDataTree() ? ModuleGraphController::sGetController(graph) : nullptr;
}

void ModuleNodeController::fillPluginDescFromGraph(ModuleGraphController* graph)
{
    if (!pluginDesc)
        return;
    while (!pluginDesc->inputs.ordered().empty())
        pluginDesc->inputs.remove(pluginDesc->inputs.ordered().front()->name);
    for (const ModuleGraphIOListener::GraphIO& entry : graph->getInputsListener().getGraphIOs())
        if (auto property = createGraphIOPropertyDesc(Zelk::Module::IOTypeInput, entry)) {
            const std::string name = property->name;
            if (pluginDesc->inputs.add(std::move(property)))
                pluginDesc->inputUpdated.emitSignal(name, name);
        }
    pluginDesc->inputsChanged.emitSignal();
    while (!pluginDesc->outputs.ordered().empty())
        pluginDesc->outputs.remove(pluginDesc->outputs.ordered().front()->name);
    for (const ModuleGraphIOListener::GraphIO& entry : graph->getOutputsListener().getGraphIOs())
        if (auto property = createGraphIOPropertyDesc(Zelk::Module::IOTypeOutput, entry)) {
            const std::string name = property->name;
            if (pluginDesc->outputs.add(std::move(property)))
                pluginDesc->outputUpdated.emitSignal(name, name);
        }
    pluginDesc->outputsChanged.emitSignal();
}

void ModuleNodeController::addGhostProperties()
{
    const NodeBox node = getMDLGraphNode();
    auto* graphInstance = node ? node->implementation.valueAs<MDLGraphNodeImplementationMDLGraphInstance>() : nullptr;
    if (!graphInstance)
        return;
    if (!pluginDesc) {
        pluginDesc = std::make_shared<Zelk::Module::PluginDesc>(Zelk::Module::normalizeScopedName(graphInstance->path.value()),
                                                                "module_graph_instance");
        pluginDesc->annotations.entries["displayName"] = "Ghost Graph";
        pluginDesc->annotations.entries["description"] =
            "Represents a graph which cannot be located in any of the loaded Packages";
    }
    // The node's inputs are its operands: the ones a connection still uses get a ghost.
    for (Zelk::Data::BaseObject* child : graphInstance->operands) {
        const auto* operand = static_cast<const MDLOperandBase*>(child);
        const std::string& name = operand->name.value();
        if (pluginDesc->inputs.get(name))
            continue;
        bool used = false;
        for (Zelk::Data::BaseObject* connection : node->connections)
            used = used || static_cast<const Zelk::QLMData::Content::Connection*>(connection)->identifier.value() == name;
        if (used && pluginDesc->inputs.add(ghostProperty(name, ghostInputType(operand->type.value()), "Ghost input: %1")))
            pluginDesc->inputsChanged.emitSignal();
    }
    const auto* graph = dynamic_cast<const MDLGraph*>(node->parent() ? node->parent()->parent() : nullptr);
    for (Zelk::Data::BaseObject* child : graphInstance->outputBridgings) {
        const auto* output = static_cast<const Zelk::QLMData::Content::OutputBridging*>(child);
        const std::string& name = output->identifier.value();
        if (!graph || pluginDesc->outputs.get(name))
            continue;
        bool used = false;
        for (Zelk::Data::BaseObject* other : graph->nodes)
            for (Zelk::Data::BaseObject* connection : static_cast<const MDLGraphNode*>(other)->connections) {
                const auto* link = static_cast<const Zelk::QLMData::Content::Connection*>(connection);
                used = used || (link->connRef.value() == cachedUid && link->connRefOutput.value() == output->uid.value());
            }
        if (used && pluginDesc->outputs.add(ghostProperty(name, Zelk::Module::Type(Zelk::Module::KindVoid), "Ghost output: %1")))
            pluginDesc->outputsChanged.emitSignal();
    }
}

} // namespace Dyx::ModuleDataControl
