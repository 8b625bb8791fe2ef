/*
 * Ties a controller to an MDL graph through a listener attached to the graph itself, so that
 * finding it needs no separate registry. Creation has two steps: the constructor sets up the
 * annotations, then the node manager is notified and function instances refresh their types. Label
 * and description have no storage here; they are read from and written to the graph's annotations,
 * the writes inside a transaction.
 */
#include "mdl/control/MDLGraphController.h"

#include "core/Transaction.h"
#include "mdl/control/MDLAnnotationListController.h"
#include "mdl/control/MDLGraphNodeControllerInstance.h"

#include <QCoreApplication>

namespace Dyx::MDLDataControl {

using namespace MDLData::Content;

namespace {

// Translations are looked up under this context string; a text not filed under it comes back
// untranslated.
QString trGraph(const char* text)
{
    return QCoreApplication::translate("Dyx::MDLDataControl::MDLGraphController", text);
}

// Owns the controller of the graph it is attached to; dies with the graph. It is attached
// before the controller is built, so that lookups during construction find it (empty).
class GraphControllerHolder : public Zelk::Data::ListenerDeaf
{
public:
    std::unique_ptr<MDLGraphController> controller;
};

// Scans the graph's listeners in order. Null means that no controller was requested for this graph
// yet.
GraphControllerHolder* findHolder(const MDLGraph& graph)
{
    for (const auto& entry : graph.listenerEntries())
        if (auto* holder = dynamic_cast<GraphControllerHolder*>(entry.listener.get()))
            return holder;
    return nullptr;
}

} // namespace

ModuleDataControl::ModuleNodeController* MDLGraphController::MDLNodesManager::createNodeController(const NodeBox& node)
{
    return MDLGraphNodeController::sCreateController(node, controller);
}

MDLGraphController::MDLGraphController(const GraphBox& graph)
    : ModuleGraphController(graph, nullptr, std::make_unique<MDLNodesManager>())
    , annotationList(std::make_shared<MDLAnnotationListController>(
          MDLAnnotationListController::ListBox(graph ? &graph->annotations : nullptr)))
{
    // Adds what is missing, so building a controller can itself change the graph's data.
    annotationList->addStandardGraphAnnotations();
}

MDLGraphController::~MDLGraphController()
{
    // Drops this reference before the other members and the base class are torn down.
    annotationList.reset();
}

MDLGraphController* MDLGraphController::sFindController(const GraphBox& graph)
{
    GraphControllerHolder* holder = graph ? findHolder(*graph) : nullptr;
    // Null both for a graph without a holder and for one whose controller is still being
    // constructed.
    return holder ? holder->controller.get() : nullptr;
}

MDLGraphController* MDLGraphController::sGetController(const GraphBox& graph)
{
    if (!graph)
        return nullptr;
    GraphControllerHolder* holder = findHolder(*graph);
    if (!holder) {
        holder = new GraphControllerHolder();
        graph->addListener(holder);
        holder->controller = std::make_unique<MDLGraphController>(graph);
    }
    MDLGraphController* controller = holder->controller.get();
    // A call nested in the construction finds the holder still empty and returns null. The node
    // step waits until the holder has the controller, so that code run by it can find the
    // controller through the graph.
    if (controller && !controller->nodesInitialized) {
        controller->setNotifyNodesManager();
        controller->onInitializationFinished();
    }
    return controller;
}

void MDLGraphController::onInitializationFinished()
{
    // Set before the loop, so that a type refresh that comes back through sGetController does not
    // start the initialization again.
    nodesInitialized = true;
    for (Zelk::QLMDataControl::NodeController* node : getNodeControllers())
        if (auto* instance = dynamic_cast<MDLGraphNodeControllerInstance*>(node);
            instance && instance->getDefinitionKind() == MDLGraphNodeControllerInstance::FunctionDefinitionKind)
            instance->refreshTypes();
}

QString MDLGraphController::getLabel() const
{
    return QString::fromStdString(annotationList->getText(MDLAnnotationListController::displayNameSignature));
}

QString MDLGraphController::getDescription() const
{
    return QString::fromStdString(annotationList->getText(MDLAnnotationListController::descriptionSignature));
}

void MDLGraphController::setLabel(const QString& label)
{
    // An unchanged label returns before the transaction opens, so it leaves no undo step and sends
    // no signal.
    if (label == getLabel())
        return;
    Zelk::Core::ScopedTransaction transaction(trGraph("Set Graph Identifier"));
    annotationList->setText(MDLAnnotationListController::displayNameSignature, "name", label.toStdString());
    graphChangedSignal();
}

void MDLGraphController::setDescription(const std::string& description)
{
    if (description == getDescription().toStdString())
        return;
    Zelk::Core::ScopedTransaction transaction(trGraph("Set Graph Description"));
    annotationList->setText(MDLAnnotationListController::descriptionSignature, "description", description);
}

std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> MDLGraphController::createConversionGenerator(
    ModuleDataControl::ModuleNodeController*, int, ModuleDataControl::ModuleNodeController*, const std::string&) const
{
    // No conversion is offered between any two connectors, whatever their types.
    return nullptr;
}

std::string MDLGraphController::getGraphDefinitionId() const
{
    const GraphBox& graph = getGraph();
    if (!graph || !graph->isInDataTree())
        return std::string();
    const auto* custom = graph->implementation.valueAs<CustomMDLGraphImplementation>();
    // The cast fails for a graph whose implementation is not a custom one; such a graph has no
    // definition id and gives an empty string.
    return custom ? custom->graphDefinitionId.value() : std::string();
}

std::vector<MDLGraphNodeController*> MDLGraphController::getInputNodeControllers() const
{
    std::vector<MDLGraphNodeController*> controllers;
    // The result has one entry per graph input, in input order. An input whose node has no MDL
    // controller gives a null entry, which keeps the positions aligned with the inputs; callers
    // have to check for it.
    if (const GraphBox& graph = getGraph())
        for (Zelk::Data::BaseObject* child : graph->inputs)
            controllers.push_back(
                dynamic_cast<MDLGraphNodeController*>(getNodeController(static_cast<MDLInput*>(child)->nodeUid.value())));
    return controllers;
}

MDLGraphNodeController* MDLGraphController::getMDLRootNodeController() const
{
    return dynamic_cast<MDLGraphNodeController*>(getRootNodeController());
}

} // namespace Dyx::MDLDataControl
