/*
 * Keeps the warning about an unaccepted output type up to date on one function node. Construction
 * and three controller signals each post a deferred check, which computes the message afresh and
 * stores it on the node under a fixed key. Because a null message is stored too, the same path
 * both sets and withdraws the warning. The controller is held as a plain pointer and must outlive
 * this object.
 */
#include "control/errors/FuncNodeErrorProviderOutputNodeType.h"

#include "control/qlm/values/TypesLabel.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/errors/ErrorMessages.h"

#include <QTimer>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;

namespace {

const std::string s_providerKey("FuncNodeErrorProviderOutputNodeType");
const std::string s_outputIdentifier("unique_filter_output");

FuncGraph* findOwnerFuncGraph(Data::BaseObject* object)
{
    return Data::findAncestor<FuncGraph>(object);
}

} // namespace

bool isFuncGraphOutputNode(const Data::DataPointerBox<FuncNode>& node)
{
    // A null box or a node outside the data tree is never an output node; the test comes before
    // the search through the ancestors.
    if (!node || !node->isInDataTree())
        return false;
    const FuncGraph* graph = findOwnerFuncGraph(node.get());
    return graph && graph->rootnode.value() == node->uid.value();
}

bool isFuncGraphOutputNode(const FuncNodeController& controller)
{
    return isFuncGraphOutputNode(controller.getFuncNode());
}

FuncNodeErrorProviderOutputNodeType::FuncNodeErrorProviderOutputNodeType(FuncNodeController* controller)
    : nodeController(controller)
{
    // A graph controller of another type, or none, just leaves this connection unset; the node's
    // own two signals still lead to checks.
    if (auto* graph = dynamic_cast<FuncGraphController*>(nodeController->getGraphController()))
        outputNodeConnection = graph->outputNodeChangedSignal.connect([this] { scheduleCheck(); });
    // The connections are scoped members, so they end with this object and the captured pointer
    // isn't used after it.
    nodeTypeConnection = nodeController->nodeTypeChanged.connect([this] { scheduleCheck(); });
    connectorsConnection = nodeController->referencedFunctionUpdated.connect([this] { scheduleCheck(); });
    scheduleCheck();
}

FuncNodeErrorProviderOutputNodeType::~FuncNodeErrorProviderOutputNodeType() = default;

void FuncNodeErrorProviderOutputNodeType::scheduleCheck()
{
    // Passing this as the context cancels a pending call when the provider is destroyed first. The
    // delay also lets the code that emitted the signal return before the node is examined.
    QTimer::singleShot(0, this, [this] { check(); });
}

void FuncNodeErrorProviderOutputNodeType::check()
{
    const Data::DataPointerBox<FuncNode> node = nodeController->getFuncNode();
    // The node may have left the tree between the scheduling and this call.
    if (!node || !node->isInDataTree())
        return;
    setErrorMessage(ObjectBox(node.get()), getErrorMessage(), s_providerKey);
}

QSharedPointer<Msg> FuncNodeErrorProviderOutputNodeType::getErrorMessage() const
{
    // A node that stops being the output returns null here as well, which clears the warning it
    // had as output.
    if (!isFuncGraphOutputNode(*nodeController) || nodeController->isOutputTypeAccepted(true))
        return nullptr;
    const ConnectorType type = nodeController->getOutputConnectorType(s_outputIdentifier);
    // A type with a nonzero kind is shown by its own name; with kind 0 the label is built from the
    // type flags.
    const QString label = type.kind != 0 ? QString::fromStdString(type.name) : getTypesLabel(type.typeFlags);
    return QSharedPointer<Msg>::create(QObject::tr("The current output node returns a value of type %1.").arg(label),
                                       Msg::Warning);
}

} // namespace Zelk::QLMDataControl::Errors
