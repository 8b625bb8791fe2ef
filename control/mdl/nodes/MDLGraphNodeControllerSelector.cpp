/*
 * Keeps a struct member selection in step with the nodes linked around it. A link change on either
 * side runs the same step: it asks the upstream node for its struct type and the downstream nodes
 * which member types they accept, and rewrites the stored struct, member and member type only when
 * the stored choice no longer fits. The output type is then derived from the stored type name, and
 * a listener on that value passes its changes on downstream. An explicit choice goes through the
 * same write helper, but in a modification of its own instead of the context of a message.
 */
#include "control/mdl/nodes/MDLGraphNodeControllerSelector.h"

#include "core/components/ComponentsTable.h"
#include "data/listener/DataMessage.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/mdl/parameters/OperandData.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

#include <algorithm>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Null without a context or type manager, and for an empty name, which is what select stores for a
// member without a type.
std::shared_ptr<Zelk::IRay::MDLTypeBase> typeNamed(const std::string& name)
{
    Zelk::IRay::Context* context = currentIRayContext();
    const auto types = context ? context->getTypeMgr() : nullptr;
    return types && !name.empty() ? types->getType(Zelk::IRay::toDBName(name)) : nullptr;
}

// Writes the three values in one context, so that the stored member and its type belong to the
// stored struct.
void select(Zelk::Data::ModificationContext& context, MDLGraphNodeImplementationSelector& selector,
            const Zelk::IRay::MDLTypeStruct& structType, const Zelk::IRay::MDLTypeStruct::Field& member)
{
    selector.structType.setValue(context, structType.getName());
    selector.name.setValue(context, member.name);
    selector.type.setValue(context, member.type ? member.type->getName() : std::string());
}

} // namespace

MDLGraphNodeControllerSelector::MDLGraphNodeControllerSelector(const NodeBox& node,
                                                               Zelk::QLMDataControl::GraphController* graphController)
    : MDLGraphNodeController(node, graphController)
{
    addSingleInputAndOutputConnectors();
    // Listens to the type alone, since getOutputType reads that value and neither the struct nor
    // the member name.
    typeListener.connect([this](const Zelk::Data::DataMessage& message) { notifyDownstreamNodes(message); });
    implementation()->type.addListener(&typeListener);
}

MDLGraphNodeControllerSelector::~MDLGraphNodeControllerSelector() = default;

MDLGraphNodeControllerSelector* MDLGraphNodeControllerSelector::create(const NodeBox& node,
                                                                       Zelk::QLMDataControl::GraphController* graphController)
{
    if (!node || !node->implementation.valueAs<MDLGraphNodeImplementationSelector>())
        return nullptr;
    return new MDLGraphNodeControllerSelector(node, graphController);
}

MDLGraphNodeImplementationSelector* MDLGraphNodeControllerSelector::implementation() const
{
    // Looked up at each call and null once the node is gone, so callers test the result before
    // use.
    const NodeBox node = getMDLGraphNode();
    return node ? node->implementation.valueAs<MDLGraphNodeImplementationSelector>() : nullptr;
}

QString MDLGraphNodeControllerSelector::getIdentifier() const
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphNodeControllerSelector", "Selector");
}

void MDLGraphNodeControllerSelector::onOutputLinkChanged(const Zelk::Data::DataMessage& message)
{
    // The output side matters too, because the choice depends on what the linked inputs accept.
    updateSelectedMember(message);
}

void MDLGraphNodeControllerSelector::onInputLinksChanged(const Zelk::Data::DataMessage& message)
{
    updateSelectedMember(message);
}

MDLGraphNodeController::OutputType MDLGraphNodeControllerSelector::getOutputType(int) const
{
    MDLGraphNodeImplementationSelector* selector = implementation();
    const auto type = selector ? typeNamed(selector->type.value()) : nullptr;
    if (!type)
        return {};
    // The member takes over the modifier of the value it is read from: that of output 0 of the
    // first linked node, or 0 when nothing is linked or the owner is no MDL node.
    int modifier = 0;
    if (!getInputConnectors().isEmpty()) {
        const QList<Zelk::QLMDataControl::ConnectorController*>& linked = getInputConnectors().front()->getLinkedConnectors();
        if (auto* source = linked.isEmpty() ? nullptr : dynamic_cast<MDLGraphNodeController*>(linked.front()->getOwner()))
            modifier = source->getOutputTypeModifier(0);
    }
    return {type->cloneWithModifier(currentIRayContext(), modifier), nullptr};
}

bool MDLGraphNodeControllerSelector::acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const
{
    // A null type is refused as well, as the cast then yields null.
    return inputIndex == 0 && std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(type) != nullptr;
}

void MDLGraphNodeControllerSelector::updateSelectedMember(const Zelk::Data::DataMessage& message)
{
    MDLGraphNodeImplementationSelector* selector = implementation();
    if (!selector || !message.context || getInputConnectors().isEmpty() || getOutputConnectors().isEmpty())
        return;
    const QList<Zelk::QLMDataControl::ConnectorController*>& upstream = getInputConnectors().front()->getLinkedConnectors();
    auto* source = upstream.isEmpty() ? nullptr : dynamic_cast<MDLGraphNodeController*>(upstream.front()->getOwner());
    const auto structType = source ? std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(source->getOutputType(0).type)
                                   : nullptr;
    // Without a struct upstream the stored selection stays, so unlinking and relinking the same
    // struct keeps the member. The test for no fields also guards fields.front() below.
    if (!structType || structType->getFields().empty())
        return;
    struct Target
    {
        MDLGraphNodeController* node;
        int input;
    };
    std::vector<Target> targets;
    for (Zelk::QLMDataControl::ConnectorController* linked : getOutputConnectors().front()->getLinkedConnectors())
        if (auto* node = dynamic_cast<MDLGraphNodeController*>(linked->getOwner()))
            targets.push_back({node, node->getInputConnectorIndex(linked->getIdentifier())});
    // One accepting target is enough; the field need not suit every linked input.
    const auto accepted = [&targets](const Zelk::IRay::MDLTypeStruct::Field& field) {
        return std::any_of(targets.begin(), targets.end(),
                           [&field](const Target& target) { return target.node->acceptsType(target.input, field.type); });
    };
    const auto& fields = structType->getFields();
    const bool sameStruct = selector->structType.value() == structType->getName();
    // With nothing downstream to satisfy, a member of the same struct is kept and a new struct
    // starts at its first field.
    if (targets.empty()) {
        if (!sameStruct)
            select(*message.context, *selector, *structType, fields.front());
        return;
    }
    // An accepted member is kept even if an earlier field would do. With fields a (float), b
    // (color) and c (color), c stored and a target taking only color, c stays; if the target takes
    // only float, the search below picks a. A stored name the struct lacks gives a negative index
    // and also leads to the search.
    if (sameStruct) {
        const std::int32_t current = structType->getFieldIndex(selector->name.value());
        if (current >= 0 && accepted(fields[std::size_t(current)]))
            return;
    }
    // Takes the first accepted field in the struct's order; when none is accepted, nothing is
    // written.
    const auto chosen = std::find_if(fields.begin(), fields.end(), accepted);
    if (chosen != fields.end())
        select(*message.context, *selector, *structType, *chosen);
}

void MDLGraphNodeControllerSelector::setSelectorValues(const std::string& structTypeName, const std::string& member)
{
    MDLGraphNodeImplementationSelector* selector = implementation();
    const auto structType = std::dynamic_pointer_cast<Zelk::IRay::MDLTypeStruct>(typeNamed(structTypeName));
    if (!selector || !structType)
        return;
    const std::int32_t index = structType->getFieldIndex(member);
    // Must come before the cast to size_t, which would turn a negative index into a huge one.
    if (index < 0)
        return;
    const Zelk::IRay::MDLTypeStruct::Field& field = structType->getFields()[std::size_t(index)];
    Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
        [&](Zelk::Data::ModificationContext& context) {
            select(context, *selector, *structType, field);
            return true;
        },
        QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphNodeControllerSelector", "Set Selector value"), QString());
}

} // namespace Dyx::MDLDataControl
