// Adding nodes to a module graph and removing them, each as one undoable edit. Node
// controllers are made and deleted by the node-list handler inside the same edit.
#include "control/module/ModuleGraphController.h"

#include "core/components/ComponentsTable.h"
#include "core/text/NumberText.h"
#include "core/text/StringSplit.h"
#include "core/commands/Transaction.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "module/ScopedName.h"
#include "control/module/ModuleNodeController.h"
#include "control/module/ModuleParameterController.h"
#include "control/module/OperandValues.h"
#include "package/content/identifiers/Uids.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/nodes/NodeRemoval.h"

#include <QCoreApplication>

#include <algorithm>
#include <set>

namespace Dyx::ModuleDataControl {

using namespace MDLData::Content;
using Zelk::QLMData::Content::Connection;

namespace {

// One GUI object at most: the first whose dependency reads "<anything>?<uid>".
void removeDependentGuiObject(MDLGraph& graph, unsigned int uid, Zelk::Data::ModificationContext& context)
{
    for (auto it = graph.guiObjects.begin(); it != graph.guiObjects.end(); ++it) {
        const auto* object = static_cast<const Zelk::QLMData::Content::GUIObject*>(*it);
        if (!object->dependency.isDefined())
            continue;
        // A dependency such as "node?12" splits into two parts and matches uid 12, while "12"
        // gives one part and "a?b?12" three, so both are passed over. parseUInt has to run before
        // ok is read, because it is what sets ok.
        const std::vector<std::string> parts = Zelk::Core::splitString(object->dependency.value(), '?', false);
        bool ok = false;
        if (parts.size() == 2 && Zelk::Core::parseUInt(parts[1], &ok) == uid && ok) {
            graph.guiObjects.eraseAt(context, it);
            return;
        }
    }
}

// "Move Node": the node's place in the graph view; its depth stays.
void moveNode(MDLGraphNode& node, const QPointF& position)
{
    Zelk::Data::Attribute<Zelk::Data::Vec<float, 3>>& place = node.layout.gpos;
    Zelk::Data::Vec<float, 3> value = place.value();
    // The vector is written back as one attribute value, so the copy keeps its third component
    // while x and y are replaced.
    value[0] = float(position.x());
    value[1] = float(position.y());
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&place, value](Zelk::Data::ModificationContext& context) {
            place.setValue(context, value);
            return true;
        },
        QCoreApplication::translate("Zelk::QLMDataControl::NodeController", "Move Node"), QString());
}

} // namespace

unsigned int ModuleGraphController::generateNodeUid() const
{
    return graph ? Zelk::QLMData::generateLocalUid(graph->nodes) : Zelk::QLMData::generateUid([](unsigned int) { return false; });
}

// Wraps the implementation in a new node and appends that to the graph in one edit. init runs in
// the same edit once the node is in the list, so what it changes through the context is undone
// together with the node. The callback has to run before modify returns: added and uid are locals
// captured by reference and read right after it.
ModuleNodeController* ModuleGraphController::addNode(
    Zelk::Data::BaseObject* implementation,
    std::function<void(Zelk::Data::ModificationContext&, MDLGraphNode*)> init, const QString& commandText)
{
    if (!implementation || !graph)
        return nullptr;
    MDLGraph* content = graph.get();
    bool added = false;
    unsigned int uid = 0;
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&](Zelk::Data::ModificationContext& context) {
            uid = Zelk::QLMData::generateLocalUid(content->nodes);
            auto* node = new MDLGraphNode();
            // The node is not yet in the data tree, so its fields are set without history; the
            // pushBack below is the step undo has to know.
            node->uid.setValueWithoutHistory(uid);
            node->implementation.setValueWithoutHistory(implementation);
            content->nodes.pushBack(context, node);
            if (init)
                init(context, node);
            added = true;
            return true;
        },
        commandText.isEmpty() ? trGraph("Add Module Node") : commandText, QString());
    // The callback did not run, so no node owns the implementation and it is freed here.
    if (!added) {
        delete implementation;
        return nullptr;
    }
    return dynamic_cast<ModuleNodeController*>(getNodeController(uid));
}

// Builds an MDL instance with an operand per input and a bridging per visible output, assembled
// without history before the other addNode inserts it. A null description gives null, which lets
// the lookups below pass their result on unchecked.
ModuleNodeController* ModuleGraphController::addNode(const std::shared_ptr<Zelk::Module::PluginDesc>& desc)
{
    if (!desc)
        return nullptr;
    auto* implementation = new MDLGraphNodeImplementationMDLInstance();
    implementation->path.setValueWithoutHistory(desc->getIdentifier());
    for (const auto& property : desc->inputs.ordered()) {
        // An operand takes connections only if its input names accepted types and its pin is
        // visible. An input that fails either test still gets an operand with its default value.
        const bool accept =
            !property->acceptedTypes.types().empty() && Zelk::Module::isPinVisible(property->annotations.entries);
        implementation->operands.pushBackWithoutHistory(makeOperandValue(property->name, property->defaultValue, accept, true));
    }
    std::set<unsigned int> bridgingUids;
    for (const auto& property : desc->outputs.ordered()) {
        // A hidden output gets no bridging, in line with the node controller, which makes no
        // connector for it.
        if (!Zelk::Module::isVisible(property->annotations.entries))
            continue;
        auto* bridging = new Zelk::QLMData::Content::OutputBridging();
        // Bridging uids are kept distinct within this node alone, so candidates are checked
        // against the set gathered in this loop, not against the graph's node uids.
        const unsigned int uid = Zelk::QLMData::generateUid([&](unsigned int candidate) { return bridgingUids.count(candidate) > 0; });
        bridgingUids.insert(uid);
        bridging->uid.setValueWithoutHistory(uid);
        bridging->identifier.setValueWithoutHistory(property->name);
        implementation->outputBridgings.pushBackWithoutHistory(bridging);
    }
    return addNode(
        implementation,
        [this, desc](Zelk::Data::ModificationContext& context, MDLGraphNode* node) {
            if (!isOutputPlugin(desc))
                return;
            MDLIO* output = getOrCreateNodeOutput(node, defaultNodeOutputName(desc, 1));
            // getOrCreateNodeOutput may hand back an output already in the data tree; pushing that
            // one again would list it twice.
            if (output && !output->isInDataTree())
                graph->outputs.pushBack(context, output);
        },
        QString());
}

// Values are matched to inputs by position, and an empty entry leaves its input at the default.
// The result is null without a description, if addNode yields no controller, or on a refused
// value, for which failure_ names the input and the reason.
ModuleNodeController* ModuleGraphController::addPluginNode(const PluginNodeDescription& description,
                                                           const QPointF& position)
{
    if (!description.desc)
        return nullptr;
    // The values are checked before the node is made: a refused one leaves the graph as it was.
    const auto& inputs = description.desc->inputs.ordered();
    // The shorter list sets the bound: with three inputs and two values, inputs 0 and 1 are looked
    // at and input 2 keeps its default.
    for (std::size_t i = 0; i < std::min(inputs.size(), description.values.size()); ++i) {
        if (!description.values[i])
            continue;
        if (const auto refusal = valueRefusal(Zelk::Module::Value(description.values[i]->clone()), inputs[i]->type)) {
            failure_ = QStringLiteral("input '%1': %2").arg(QString::fromStdString(inputs[i]->name), *refusal);
            return nullptr;
        }
    }
    // Adding, moving and setting values are separate edits; the transaction makes them one undo
    // step.
    Zelk::Core::ScopedTransaction transaction(trGraph("Add node"));
    ModuleNodeController* controller = addNode(description.desc);
    if (!controller)
        return nullptr;
    if (const NodeBox node = controller->getMDLGraphNode())
        moveNode(*node, position);
    for (std::size_t i = 0; i < std::min(inputs.size(), description.values.size()); ++i) {
        const auto operand = description.values[i] ? controller->getParameterController(inputs[i]->name) : nullptr;
        // Each value was checked against its input above.
        if (operand)
            (void)operand->setValue(Zelk::Module::Value(description.values[i]->clone()), false);
    }
    return controller;
}

// The object's package URL is normalized to a scoped name before the lookup, whereas addNodeByPath
// hands its path on as it is.
ModuleNodeController* ModuleGraphController::addNodeForObject(const ObjectBox& object)
{
    if (!object)
        return nullptr;
    const std::string path =
        Zelk::Module::normalizeScopedName(Zelk::QLMDataControl::PkgUrl::fromObject(object.get()).toStdString());
    return addNode(findPluginDesc(path));
}

ModuleNodeController* ModuleGraphController::addNodeByPath(const std::string& path)
{
    return addNode(findPluginDesc(path));
}

// Ignores a null controller, one of another kind, and a node that has left the data tree, so no
// empty undo step is made for them.
void ModuleGraphController::removeNode(Zelk::QLMDataControl::NodeController* controller, bool keepLinks)
{
    auto* moduleNode = dynamic_cast<ModuleNodeController*>(controller);
    const NodeBox node = moduleNode ? moduleNode->getMDLGraphNode() : NodeBox();
    if (!node || !node->isInDataTree())
        return;
    const std::vector<ObjectBox> objects{ObjectBox(node.get())};
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [this, keepLinks, &objects](Zelk::Data::ModificationContext& context) {
            // Bridging needs the links around the node, and removeGraphObjects takes links away,
            // so the order matters.
            if (keepLinks)
                reconnectAroundNodes(objects, context);
            removeGraphObjects(objects, context);
            return true;
        },
        trGraph("Remove Node"), QString());
}

void ModuleGraphController::reconnectAroundNodes(const std::vector<ObjectBox>& nodes,
                                                 Zelk::Data::ModificationContext& context)
{
    QList<Zelk::QLMDataControl::BaseNodeController*> selection;
    for (const ObjectBox& box : nodes)
        if (ModuleNodeController* controller = findNodeControllerOfObject(box))
            selection.append(controller);
    Zelk::QLMDataControl::bridgeLinksAround(context, selection);
}

// Works inside an edit the caller has opened. For a node, the links other nodes hold to it go
// first, then one GUI object tied to its uid, then the node itself.
void ModuleGraphController::removeGraphObjects(const std::vector<ObjectBox>& objects,
                                               Zelk::Data::ModificationContext& context)
{
    MDLGraph* content = graph.get();
    if (!content)
        return;
    for (const ObjectBox& box : objects) {
        // An earlier turn of the loop can already have removed this object: with a node and a link
        // that starts at it both selected, removing the node takes the link out, and the link is
        // then skipped.
        if (!box || !box->isInDataTree())
            continue;
        if (auto* node = dynamic_cast<MDLGraphNode*>(box.get())) {
            const unsigned int uid = node->uid.value();
            // A connection is stored on the node it enters and names its source in connRef, so
            // links leaving uid 5 are found by looking through the connections of all nodes. They
            // are gathered first because removing one alters the lists being walked.
            std::vector<Connection*> leaving;
            for (Zelk::Data::BaseObject* child : content->nodes)
                for (Zelk::Data::BaseObject* item : static_cast<MDLGraphNode*>(child)->connections)
                    if (static_cast<Connection*>(item)->connRef.value() == uid)
                        leaving.push_back(static_cast<Connection*>(item));
            for (Connection* connection : leaving)
                Zelk::QLMDataControl::removeConnection(context, connection);
            removeDependentGuiObject(*content, uid, context);
            content->nodes.erase(context, node);
        } else if (auto* connection = dynamic_cast<Connection*>(box.get())) {
            Zelk::QLMDataControl::removeConnection(context, connection);
        } else if (auto* list = dynamic_cast<Zelk::Data::ContainerListBase*>(box->parent())) {
            // Another kind of object is erased from the list that holds it; if its parent is not a
            // list, it is left alone.
            list->erase(context, box.get());
        }
    }
}

} // namespace Dyx::ModuleDataControl
