#pragma once
// The controllers of package folders and package functions, each edit one undoable command.

#include "data/listener/Listener.h"
#include "package/content/Content.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "control/qlm/controllers/graphs/ControllerListener.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/signals2/trackable.hpp>

#include <QSharedPointer>
#include <QString>

#include <memory>

namespace Zelk::QLMDataControl {

class AttributesController;
class FuncGraphController;
class InputsController;

// A folder of the package: its identifier and description, each edit one undoable command.
// One per folder at a time, reached through GroupListener::sGetController.
class GroupController
{
public:
    using GroupBox = Data::DataPointerBox<QLMData::Content::Group>;

    explicit GroupController(const GroupBox& group);
    virtual ~GroupController();

    const GroupBox& getElement() const { return group; }
    QString getIdentifier() const;
    QString getDescription() const;
    // "Set Group Description".
    void setDescription(const QString& description);
    // Made valid and unique among the folder's siblings first; "Set Group Identifier".
    void setIdentifier(const QString& identifier);

private:
    GroupBox group;
};

// A package function: its identifier, texts, type and inputs, and `changed` whenever its
// graph changes (a link added or removed, a node edited, the output node moved) or is
// replaced. One per function at a time, reached through FunctionListener::sGetController.
class FunctionController : public boost::signals2::trackable
{
public:
    using FunctionBox = Data::DataPointerBox<QLMData::Content::Function>;

    explicit FunctionController(const FunctionBox& function);
    virtual ~FunctionController();

    boost::signals2::signal<void()> changed;

    const FunctionBox& getElement() const { return function; }
    QString getIdentifier() const;
    QString getLabel() const;
    QString getDescription() const;
    unsigned int getType() const;
    unsigned int getUid() const;
    // The controller of the graph the function holds now; null without one.
    FuncGraphController* getFuncGraphController() const;
    AttributesController* getAttributesController() const { return attributesController.get(); }
    const QSharedPointer<InputsController>& getInputsController() const { return inputsController; }
    // Made valid and unique among the function's siblings first; "Set Group Identifier",
    // the folder's text.
    void setIdentifier(const QString& identifier);

private:
    void connectToGraph();
    void onGraphReplaced(const Data::DataMessage& message);
    void onGraphChanged();

    // Declared in construction order, so that they go in the reverse one.
    FunctionBox function;
    std::unique_ptr<AttributesController> attributesController;
    QSharedPointer<InputsController> inputsController;
    // The union holding the graph reports a replaced graph as a removal and an insertion.
    Data::ListenerBridge<5, 24> graphBridge;
    Data::DataPointerBox<QLMData::Content::FuncGraph> connectedGraph;
    boost::signals2::scoped_connection graphConnection;
};

class FunctionListener : public ControllerListener<QLMData::Content::Function, FunctionController>
{
public:
    using ControllerListener::ControllerListener;
    static QSharedPointer<FunctionController> sGetController(const FunctionController::FunctionBox& box)
    {
        return box ? sGetListenerOf<FunctionListener>(*box)->controller() : QSharedPointer<FunctionController>();
    }
};

class GroupListener : public ControllerListener<QLMData::Content::Group, GroupController>
{
public:
    using ControllerListener::ControllerListener;
    static QSharedPointer<GroupController> sGetController(const GroupController::GroupBox& box)
    {
        return box ? sGetListenerOf<GroupListener>(*box)->controller() : QSharedPointer<GroupController>();
    }
};

} // namespace Zelk::QLMDataControl
