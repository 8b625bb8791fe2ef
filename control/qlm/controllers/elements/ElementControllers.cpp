/*
 * Reads a package folder's or function's data straight from the element and writes it back through
 * undoable commands. Each edit takes its own copy of the data box and tests it again inside the
 * command, so a command that finds the box empty writes nothing. The function controller also
 * listens to the union that holds its graph: when the graph is replaced, it leaves the old graph's
 * signal and joins the new one's. A replacement and a change inside the current graph both reach
 * the outside as the same `changed` signal.
 */
#include "control/qlm/controllers/elements/ElementControllers.h"

#include "data/listener/DataMessage.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/identifiers/UniqueIdentifier.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

#include <boost/bind/bind.hpp>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

// The edit that sets an element's identifier to the valid, unique form of the text.
template <class Element>
void renameElement(const Data::DataPointerBox<Element>& element, const QString& identifier, const QString& text)
{
    if (!element)
        return;
    // The final name is worked out once, before the command starts, so the lambda carries finished
    // text and does no naming of its own.
    const std::string valid =
        QLMData::makeValidIdentifierForObject(QLMData::ObjectBox(element.get()), identifier).toStdString();
    const Data::DataPointerBox<Element> target = element;
    runUndoableEdit(text, [target, valid](Data::ModificationContext& context) {
        if (target)
            target->identifier.setValue(context, valid);
    });
}

} // namespace

// Folders ------------------------------------------------------------------------------------

GroupController::GroupController(const GroupBox& groupBox)
    : group(groupBox)
{
}

GroupController::~GroupController() = default;

QString GroupController::getIdentifier() const
{
    return QString::fromStdString(group->identifier.value());
}

QString GroupController::getDescription() const
{
    return QString::fromStdString(group->desc.value());
}

void GroupController::setDescription(const QString& description)
{
    // The text is stored as given; unlike an identifier it has no need to be valid or unique.
    const GroupBox target = group;
    const std::string text = description.toStdString();
    runUndoableEdit(QCoreApplication::translate("Zelk::QLMDataControl::GroupController", "Set Group Description"),
                    [target, text](Data::ModificationContext& context) {
                        if (target)
                            target->desc.setValue(context, text);
                    });
}

void GroupController::setIdentifier(const QString& identifier)
{
    renameElement(group, identifier,
                  QCoreApplication::translate("Zelk::QLMDataControl::GroupController", "Set Group Identifier"));
}

// Functions ----------------------------------------------------------------------------------

FunctionController::FunctionController(const FunctionBox& functionBox)
    : function(functionBox)
    , attributesController(std::make_unique<AttributesController>(Data::DataPointerBox<Attributes>(&functionBox->attributes)))
    , inputsController(InputsController::sGetController(InputsController::ListBox(&functionBox->paraminputs)))
{
    // The bridge gets its handler before it is registered, so no message can find it unconnected.
    // The graph that is already there is joined by the direct call; later ones come in through
    // onGraphReplaced.
    graphBridge.connect(this, &FunctionController::onGraphReplaced);
    function->paramValue.addListener(&graphBridge);
    connectToGraph();
}

FunctionController::~FunctionController()
{
    // Ends the graph's signal before any member is destroyed, so onGraphChanged cannot run on a
    // half-destroyed controller.
    graphConnection.disconnect();
}

// Assigning to the scoped connection also ends the one it held, so one graph at most is connected
// at a time. Without a graph, both the remembered box and the connection end up empty.
void FunctionController::connectToGraph()
{
    FuncGraphController* graph = getFuncGraphController();
    connectedGraph = graph ? graph->getGraph() : FuncGraphController::GraphBox();
    // Bound through boost::bind, so the trackable base ends the connection with this controller.
    graphConnection = graph ? graph->graphChangedSignal.connect(boost::bind(&FunctionController::onGraphChanged, this))
                            : boost::signals2::connection();
}

// The former graph's nodes tell their leaving the tree while the graph is being replaced,
// before the union's own message: only the graph the function holds counts.
void FunctionController::onGraphChanged()
{
    if (connectedGraph && connectedGraph.get() == function->paramValue.value())
        changed();
}

void FunctionController::onGraphReplaced(const Data::DataMessage& message)
{
    // The type is tested as a bit mask: a message that carries Deleted along with other flags is
    // dropped too, with no reconnection and no `changed`.
    if (message.type & Data::Deleted)
        return;
    // Reconnecting comes first, so that an edit a slot of `changed` makes in the new graph is
    // already heard.
    connectToGraph();
    changed();
}

QString FunctionController::getIdentifier() const
{
    return QString::fromStdString(function->identifier.value());
}

QString FunctionController::getLabel() const
{
    return QString::fromStdString(function->attributes.label.value());
}

QString FunctionController::getDescription() const
{
    return QString::fromStdString(function->attributes.description.value());
}

unsigned int FunctionController::getType() const
{
    return function->type.value();
}

unsigned int FunctionController::getUid() const
{
    return function->uid.value();
}

FuncGraphController* FunctionController::getFuncGraphController() const
{
    // Looked up on each call from what the union holds now, not from connectedGraph, so the answer
    // is current even before onGraphReplaced has run.
    auto* graph = function ? function->paramValue.valueAs<FuncGraph>() : nullptr;
    return graph ? GraphControllerListener::sGetFuncGraphController(Data::DataPointerBox<Data::BaseObject>(graph)) : nullptr;
}

void FunctionController::setIdentifier(const QString& identifier)
{
    renameElement(function, identifier,
                  QCoreApplication::translate("Zelk::QLMDataControl::FunctionController", "Set Group Identifier"));
}

} // namespace Zelk::QLMDataControl
