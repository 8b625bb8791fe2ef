/*
 * Carries invalidation from a node to the nodes it feeds, offers types along links and keeps the
 * numbered dynamic inputs in step with the connection data. Two memories steer invalidation:
 * lastInvalidationId, one number per node, and invalidationRecords, the latest id seen for each
 * cause. A change enters through invalidate(), which marks the node itself and then walks
 * downstream along the registered links. Linking offers the output's type to the input and then
 * grows the dynamic inputs; only unlinking may shrink them.
 */
#include "control/qlm/controllers/nodes/BaseNodeController.h"

#include "data/listener/DataMessage.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/connections/NodeConnections.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/nodes/ConnectorLink.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_set>

namespace Zelk::QLMDataControl {

namespace {

// The number after "base:" the way std::stoi reads it; none when it does not start with
// a number or leaves the int range.
std::optional<int> dynamicIndex(const std::string& rest)
{
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number. Trailing text is ignored: "2x" gives 2, while "x2" and an empty rest
    // give none.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(rest.c_str(), &end, 10);
    // long can be wider than int, so the int limits are tested apart from ERANGE.
    if (end == rest.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// The text with its last "0" replaced by the index; unchanged without a "0".
QString numbered(const QString& text, int index)
{
    // With index 3, "Input 0" becomes "Input 3".
    QString result = text;
    const qsizetype zero = result.lastIndexOf(QLatin1Char('0'));
    if (zero >= 0)
        result.replace(zero, 1, QString::number(index));
    return result;
}

} // namespace

// The node must not be null, as its layout is used at once. Starting from a fresh id makes the new
// controller count as up to date for contexts with an earlier id.
BaseNodeController::BaseNodeController(GraphController* graphController,
                                       const Data::DataPointerBox<QLMData::Content::Node>& node)
    : NodeController(node, graphController), lastInvalidationId(Data::ModificationContext::nextId())
{
    node->layout.addListener(&guiLayoutListener);
}

// Derived parts are already gone here, so the virtual onInvalidated reached through invalidate()
// is this class's own and overrides do not run.
BaseNodeController::~BaseNodeController()
{
    // A node that leaves its graph invalidates what it fed; one that goes with the whole
    // graph controller has nobody to tell.
    const Data::DataPointerBox<QLMData::Content::Node> node = getData();
    const GraphController* graph = getGraphController();
    if (node && node->isInDataTree() && !(graph && graph->isBeingDestroyed()))
        invalidate();
}

void BaseNodeController::invalidate()
{
    const Data::DataPointerBox<QLMData::Content::Node> node = getData();
    if (!node || !node->isInDataTree())
        return;
    // This context has no changed object, so its record is kept under the null key. A second call
    // within the same modification finds that record and does not signal again.
    const InvalidationContext context;
    lastInvalidationId = context.id;
    invalidate(context);
    // Without AdvanceId the nodes downstream keep their lastInvalidationId, so isUpToDate can tell
    // that they are behind this change.
    propagateInvalidation(context, Invalidate);
}

void BaseNodeController::invalidate(const InvalidationContext& context)
{
    const Data::DataPointerBox<QLMData::Content::Node> node = getData();
    if (!node || !node->isInDataTree() || isInvalidatedBy(context))
        return;
    // The record is written before onInvalidated runs, so a handler that comes back to this node
    // with the same context stops at the test above.
    if (!invalidationRecords)
        invalidationRecords = std::make_unique<std::unordered_map<const Data::BaseObject*, std::uint64_t>>();
    (*invalidationRecords)[context.changed.get()] = context.id;
    onInvalidated(context);
}

bool BaseNodeController::isInvalidatedBy(const InvalidationContext& context) const
{
    if (!invalidationRecords)
        return false;
    const auto record = invalidationRecords->find(context.changed.get());
    // With 12 recorded for cause A, a context with id 11 or 12 and cause A is already covered; id
    // 13 with A, or id 12 with another cause, is not.
    return record != invalidationRecords->end() && record->second >= context.id;
}

void BaseNodeController::pushDownstream(std::vector<BaseNodeController*>& stack) const
{
    for (const OutputConnectorController* output : getOutputConnectors())
        for (ConnectorController* input : output->getLinkedConnectors())
            stack.push_back(input->getOwner());
}

// The starting node is not handled here, so callers mark it themselves first; in a loop of links
// its own record then ends the walk.
void BaseNodeController::propagateInvalidation(const InvalidationContext& context, int mode)
{
    std::unordered_set<BaseNodeController*> visited;
    visited.reserve(1000);
    std::vector<BaseNodeController*> stack;
    stack.reserve(1000);
    pushDownstream(stack);
    while (!stack.empty()) {
        BaseNodeController* current = stack.back();
        stack.pop_back();
        // A node fed through several links is pushed several times but handled once.
        if (!visited.insert(current).second)
            continue;
        const bool older = (mode & AdvanceId) && current->lastInvalidationId < context.id;
        if ((mode & Invalidate) && !current->isInvalidatedBy(context)) {
            // The id moves forward before invalidate, so handlers of the signal already see the
            // new value.
            if (older)
                current->lastInvalidationId = context.id;
            current->invalidate(context);
        } else if (older) {
            current->lastInvalidationId = context.id;
        } else {
            // A node that needs neither step is not expanded: what lies behind it counts as
            // handled when the node was. For context 20 with both mode bits, a node at 15 without
            // a record gets both steps, one at 15 with record 20 only the new id, and one at 20
            // with record 20 ends its branch.
            continue;
        }
        current->pushDownstream(stack);
    }
}

void BaseNodeController::onInputLinked(Data::ModificationContext* context, ConnectorLink* link)
{
    OutputConnectorController* output = link->getOutputConnector();
    InputConnectorController* input = link->getInputConnector();
    if (output && input)
        updateInputType(output->getOwner()->getOutputConnectorType(output->getIdentifier()), input, context);
    // Null means that nothing was unlinked, so connectors may be added but not removed.
    updateDynamicInputConnectors(nullptr);
}

void BaseNodeController::onInputUnlinked(Data::ModificationContext*, ConnectorLink* link)
{
    updateDynamicInputConnectors(link);
}

std::optional<std::vector<PassThrough>> BaseNodeController::getPassThroughs() const
{
    const Data::DataPointerBox<QLMData::Content::Node> node = getData();
    // The counts are tested before front() is used below, which needs a non-empty list.
    if (!node || !hasGuiConnectionList(node.get()) || getInputConnectors().size() != 1 || getOutputConnectors().size() != 1)
        return std::nullopt;
    const InputConnectorController* input = getInputConnectors().front();
    const OutputConnectorController* output = getOutputConnectors().front();
    if (!(input->getTypeDescriptor() == output->getTypeDescriptor()))
        return std::nullopt;
    return std::vector<PassThrough>{{input->getIdentifier(), output->getOutputUid()}};
}

void BaseNodeController::onInvalidated(const InvalidationContext& context)
{
    invalidatedSignal(context);
}

// Empty here: a node that does not override it accepts a link without adapting its type.
void BaseNodeController::updateInputType(const ConnectorType&, InputConnectorController*, Data::ModificationContext*) {}

void BaseNodeController::applyNodeType(const ConnectorType&, Data::ModificationContext*) {}

bool BaseNodeController::isInputTypeFollowingNode(const std::string&) const
{
    return false;
}

void BaseNodeController::propagateOutputType(Data::ModificationContext* context)
{
    const ConnectorType type = getOutputConnectorType("unique_filter_output");
    // The lists are held as local copies, so a link changed by applyNodeType does not disturb the
    // loops.
    const QList<OutputConnectorController*> outputs = getOutputConnectors();
    for (const OutputConnectorController* output : outputs) {
        const QList<ConnectorController*> inputs = output->getLinkedConnectors();
        for (const ConnectorController* input : inputs) {
            BaseNodeController* downstream = input->getOwner();
            if (!downstream)
                continue;
            const std::string& identifier = input->getIdentifier();
            // An input that shares no type bit is left alone: flags 6 and 4 share bit 4 and go on,
            // flags 1 and 4 share none.
            if ((downstream->getInputTypeDescriptor(identifier).typeFlags & type.typeFlags) == 0)
                continue;
            if (downstream->isInputTypeDynamic(identifier))
                downstream->setInputConnectorTypeDescriptor(identifier, type);
            // How far the type travels from here is up to the override of applyNodeType, as the
            // base version does nothing.
            if (downstream->isInputTypeFollowingNode(identifier))
                downstream->applyNodeType(type, context);
        }
    }
}

void BaseNodeController::addDynamicInputConnector(InputConnectorController* connector)
{
    // The largest index stands for the end of the list.
    addInputConnector(connector, static_cast<unsigned long long>(-1));
    if (!dynamicInputCounts)
        dynamicInputCounts = std::make_unique<std::map<std::string, int>>();
    (*dynamicInputCounts)[connector->getIdentifier()] = 1;
    // Run at once so that connections already in the data get their numbered connectors.
    updateDynamicInputConnectors(nullptr);
}

void BaseNodeController::updateDynamicInputConnectors(ConnectorLink* removedLink)
{
    const Data::DataPointerBox<QLMData::Content::Node> node = getData();
    if (!node || !node->isInDataTree() || !dynamicInputCounts)
        return;
    // The wanted connectors are worked out anew from the connection data, not from the registered
    // links.
    std::vector<std::string> linked;
    for (const QLMData::Content::Connection* connection : getNodeInputInfos(node.get()))
        linked.push_back(connection->identifier.value());
    for (auto& [base, count] : *dynamicInputCounts) {
        InputConnectorController* baseConnector = getInputConnectorByIdentifier(base);
        // A base connector that has gone leaves nothing to grow from.
        if (!baseConnector)
            continue;
        const std::string prefix = base + ":";
        // The base counts as index 0, and -1 means that nothing is linked, in which case the base
        // itself is the free connector.
        int highest = -1;
        for (const std::string& identifier : linked) {
            if (identifier == base)
                highest = std::max(highest, 0);
            else if (identifier.starts_with(prefix))
                if (const std::optional<int> index = dynamicIndex(identifier.substr(prefix.size())))
                    highest = std::max(highest, *index);
        }
        // Gaps are filled too: with only "input:3" linked, highest is 3, "input:1" to "input:4"
        // are made where absent, and count becomes 5.
        for (int i = 1; i <= highest + 1; ++i) {
            const std::string name = prefix + std::to_string(i);
            if (getInputConnectorByIdentifier(name))
                continue;
            auto* created = new InputConnectorController(this, name);
            created->setLabel(numbered(baseConnector->getLabel(), i));
            created->setDescription(numbered(baseConnector->getDescription(), i));
            addInputConnector(created, static_cast<unsigned long long>(getInputConnectorIndex(base) + i));
            // A link registered while the connector was being added gives it the type of its
            // source straight away.
            if (const OutputConnectorController* source = created->getConnectedOutput())
                created->setTypeDescriptor(source->getOwner()->getOutputConnectorType(source->getIdentifier()));
        }
        // The link serves only as a flag. If count is 5 and just the base is still linked, highest
        // is 0, so 4, 3 and 2 are deleted and "input:1" stays as the free one.
        if (removedLink) {
            for (int i = count - 1; i >= highest + 2; --i) {
                if (InputConnectorController* surplus = getInputConnectorByIdentifier(prefix + std::to_string(i))) {
                    // The connector leaves the node's list before it is deleted, so the list holds
                    // no dangling pointer.
                    removeInputConnector(surplus);
                    delete surplus;
                }
                --count;
            }
        }
        count = highest + 2;
    }
}

void BaseNodeController::onGuiLayoutChanged(const Data::DataMessage&)
{
    guiLayoutChanged();
}

} // namespace Zelk::QLMDataControl
