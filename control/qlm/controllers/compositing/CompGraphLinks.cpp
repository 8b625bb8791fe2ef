// The compositing graph's link operation: a direct link, or a conversion node between two
// connectors whose types do not meet, inserted as one command.

#include "control/qlm/controllers/compositing/CompGraphController.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "control/qlm/SettingsComponent.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/compositing/CompNodeGeneratorProvider.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

// Whether the node's first input reads from, and its first output feeds, the given ends.
bool isInsertedBetween(const CompFilterNodeController& node, const OutputConnectorController* output,
                       const InputConnectorController* input)
{
    // front() on an empty list is undefined, so a node lacking either side is turned away before
    // its connectors are read.
    if (node.getInputConnectors().isEmpty() || node.getOutputConnectors().isEmpty())
        return false;
    const OutputConnectorController* converted = node.getOutputConnectors().front();
    // Both ends are compared by pointer. An input that ended up fed by some other output, or a
    // converter whose own input stayed unlinked, therefore counts as a failed insertion.
    return node.getInputConnectors().front()->getConnectedOutput() == output && input->getConnectedOutput() == converted;
}

} // namespace

CompGraphController::LinkResult CompGraphController::createLink(OutputConnectorController* output,
                                                                InputConnectorController* input)
{
    LinkResult result;
    // A null connector and an owner that is no CompNodeController both end as a null source, so
    // the single test below covers them.
    auto* source = output ? dynamic_cast<CompNodeController*>(output->getOwner()) : nullptr;
    BaseNodeController* target = input ? input->getOwner() : nullptr;
    if (!source || !target || source->getGraphController() != this || target->getGraphController() != this) {
        result.reason = QStringLiteral("not two connectors of this graph");
        return result;
    }
    const std::string& inputIdentifier = input->getIdentifier();
    const std::string& outputIdentifier = output->getIdentifier();
    // This runs ahead of the type check, so a duplicate or cyclic link is refused before any
    // conversion node is created.
    if (!source->canLinkTo(target, inputIdentifier, output->getOutputUid())) {
        result.reason = QStringLiteral("the link exists or would close a cycle");
        return result;
    }
    // On this path result.conversion is left as LinkResult initialises it, since no node is
    // inserted.
    if (source->areTypesDirectlyCompatible(outputIdentifier, inputIdentifier, target)) {
        result.linked = input->connect(output);
        if (!result.linked)
            result.reason = QStringLiteral("the link was not made");
        return result;
    }
    const CompNodeGeneratorProvider::Context request(*source, outputIdentifier, *target, inputIdentifier,
                                                     Core::ComponentsTable::get<SettingsComponent>());
    const QSharedPointer<CompNodeGeneratorProvider::Generator> generator = CompNodeGeneratorProvider().getGenerator(request);
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    // A missing generator and a missing modifier share one reason text. The types are printed in
    // base 16, so a fromType of 26 reads 0x1a.
    if (!generator || !modifier) {
        result.reason = QStringLiteral("the types do not meet (0x%1 into 0x%2)")
                            .arg(request.fromType, 0, 16)
                            .arg(request.toType, 0, 16);
        return result;
    }
    // The node and its two links are one command: a conversion that cannot be linked on
    // both sides is taken back whole instead of leaving a half-linked node.
    CompFilterNodeController* conversion = nullptr;
    // The lambda captures locals by reference and conversion is read straight after the call, so
    // this relies on modify having run it before returning.
    modifier->modify(
        [&](Data::ModificationContext& context) {
            conversion = generator->generate();
            if (conversion && isInsertedBetween(*conversion, output, input))
                return true;
            // A generated node that failed the check is already in the graph and has to be removed
            // here; when generate() gave null there is nothing to undo.
            if (conversion) {
                removeNode(conversion, false);
                context.notifyListeners();
            }
            // The pointer is cleared so that the removed node never reaches the caller through
            // result.conversion.
            conversion = nullptr;
            return false;
        },
        QCoreApplication::translate("Zelk::QLMDataControl::ConnectorController", "Connect Nodes"), QString());
    result.conversion = conversion;
    result.linked = conversion != nullptr;
    if (!result.linked)
        result.reason = QStringLiteral("the conversion node could not be linked");
    return result;
}

} // namespace Zelk::QLMDataControl
