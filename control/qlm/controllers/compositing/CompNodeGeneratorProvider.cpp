/*
 * Offers and builds the filter node that goes between an output and an input of different types. A
 * Context captures both type flags and both connector pointers, the flags are looked up as an
 * exact pair in a fixed table, and the generator keeps a copy of that Context to create and link
 * the node later. The settings are consulted when a generator is requested, not again when it
 * runs.
 */
#include "control/qlm/controllers/compositing/CompNodeGeneratorProvider.h"

#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"
#include "control/qlm/SettingsComponent.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

namespace Zelk::QLMDataControl {

namespace {

class GeneratorCastOperator : public CompNodeGeneratorProvider::Generator
{
public:
    using Generator::Generator;

    CompFilterNodeController* generate() override
    {
        // The context carries only the type flags, not the row that hasGenerator found, so the
        // pair is looked up again.
        const auto row = CompNodeGeneratorProvider::findCast(context.fromType, context.toType);
        if (!row || !context.source)
            return nullptr;
        // Any other kind of graph gives null here, and the method then ends before a node is
        // added.
        auto* graph = dynamic_cast<CompGraphController*>(context.source->getOwner()->getGraphController());
        CompFilterNodeController* node = graph ? graph->addFilterNode(row->filter) : nullptr;
        if (!node)
            return nullptr;
        if (!node->getInputConnectors().isEmpty())
            node->getInputConnectors().front()->connect(context.source);
        // Without a target the new node stays in the graph, linked on its source side only.
        if (context.target && !node->getOutputConnectors().isEmpty())
            context.target->connect(node->getOutputConnectors().front());
        return node;
    }
};

} // namespace

// The connector pointers are plain and not owned, so both connectors must outlive a generator made
// from this context.
CompNodeGeneratorProvider::Context::Context(NodeController& sourceNode, const std::string& outputIdentifier,
                                            NodeController& targetNode, const std::string& inputIdentifier,
                                            const QSharedPointer<SettingsComponent>& settings)
    : fromType(sourceNode.getOutputConnectorType(outputIdentifier).typeFlags)
    , toType(targetNode.getInputConnectorType(inputIdentifier).typeFlags)
    , source(sourceNode.getOutputConnectorByIdentifier(outputIdentifier))
    , target(targetNode.getInputConnectorByIdentifier(inputIdentifier))
    , settings(settings)
{
}

const std::vector<CompNodeGeneratorProvider::CastOperatorEntry>& CompNodeGeneratorProvider::castOperatorTable()
{
    using namespace QLMData::Desc;
    static const std::vector<CastOperatorEntry> table{
        {Type::COLOR, Type::GRAYSCALE, GRAYSCALECONVERSION},
        {Type::COLOR, Type::GRAYSCALE | Type::FLOAT1, GRAYSCALECONVERSION},
        {Type::GRAYSCALE, Type::COLOR, GRADIENT},
    };
    return table;
}

std::optional<CompNodeGeneratorProvider::CastOperatorEntry> CompNodeGeneratorProvider::findCast(int fromType, int toType)
{
    // Flags are compared whole, not bit by bit: COLOR to GRAYSCALE | FLOAT1 matches the second
    // row, while COLOR to FLOAT1 alone matches none.
    for (const CastOperatorEntry& row : castOperatorTable())
        if (row.fromType == fromType && row.toType == toType)
            return row;
    return std::nullopt;
}

bool CompNodeGeneratorProvider::hasGenerator(const Context& context) const
{
    return context.settings && context.settings->isInsertConversionNodeEnabled() &&
           findCast(context.fromType, context.toType).has_value();
}

QSharedPointer<CompNodeGeneratorProvider::Generator> CompNodeGeneratorProvider::getGenerator(const Context& context) const
{
    if (!hasGenerator(context))
        return {};
    return QSharedPointer<Generator>(new GeneratorCastOperator(context));
}

} // namespace Zelk::QLMDataControl
