#pragma once
// The controller of one function graph: its node controllers, output node and node commands.

#include "data/listener/Listener.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/components/ElementHelp.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <boost/signals2/signal.hpp>

#include <QVariant>

#include <list>
#include <unordered_map>
#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

class BaseNodeController;
class FuncNodeController;
class OptionsController;

// The controller of one function graph (a package function's body or a parameter's
// dynamic value): one FuncNodeController per node, the output node ("rootnode") and which
// nodes may become it, the undoable node commands, and whether the output reads a variable.
// Built and owned by the graph's GraphControllerListener.
class FuncGraphController : public GraphController
{
public:
    using GraphBox = Data::DataPointerBox<QLMData::Content::FuncGraph>;

    explicit FuncGraphController(const GraphBox& graph);
    ~FuncGraphController() override;

    const GraphBox& getGraph() const { return graph; }

    // "Add function node": the new node's controller, or null.
    FuncNodeController* addFunctionNode(QLMData::Desc::FunctionsEnum kind);
    // "Add Function Instance Node" for the function (a plain "instance" node when it is not
    // in the live tree).
    FuncNodeController* addFuncInstanceNode(const Data::DataPointerBox<QLMData::Content::Function>& function);
    // "Remove Node": the node, the links that read it and its GUI object; with reconnect,
    // what fed the node's first input feeds the inputs it fed.
    void removeNode(NodeController* node, bool reconnect) override;
    // "Debug: Setting a node as output"; refused (no command) for a node whose output type
    // the graph does not accept and for the current output node.
    void setOutputNode(const FuncNodeController* node);

    FuncNodeController* getOutputNodeController() const;
    // Whether the output node, or a node upstream of it, reads the variable; instance nodes
    // are followed into the functions they call (a function already on the walk reads
    // nothing, so self-instancing ends).
    bool isVariableUsed(const std::string& name) const;
    // Every node of the graph, in list order, that reads the variable itself.
    QList<FuncNodeController*> getNodesUsingVariable(const std::string& name) const;
    BaseNodeController* getNodeControllerForData(const Data::DataPointerBox<QLMData::Content::FuncNode>& node) const;
    // 0x4FF4 for a package function, the parameter's type for a dynamic value, else 0.
    unsigned int getAcceptedOutputTypes() const;
    // The owner's label, else its identifier, else its kind (a parameter's is
    // "<label>[<holder>]"); empty out of the live tree.
    QString getLabel() const override;
    // The help record of the function or parameter that holds the graph; empty out of the
    // live tree.
    QLMData::ElementHelp getOwnerDescription() const;
    QVariant getOption(const QString& name, const QVariant& fallback = QVariant()) const;
    void setOption(const QString& name, const QVariant& value);

    boost::signals2::signal<void()> outputNodeChangedSignal;
    boost::signals2::signal<void()> labelChangedSignal;

    // What a node controller reads: whether n, or a node upstream of it, reads the variable.
    static bool nodeUsesVariable(const std::string& name, const FuncNodeController& node);
    static bool searchUpstream(const std::string& name, const FuncNodeController& start);

private:
    void onNodesChanged(const Data::DataMessage& message);
    void updateNodeControllers(Data::ModificationContext* context, const Data::IndexChangeList& script);
    void onRootNodeChanged(const Data::DataMessage& message);
    void graphChanged();
    Data::BaseObject* getOwner() const;

    Data::ListenerBridge<3, 24> nodesBridge;
    Data::ListenerBridge<3, 2> rootNodeBridge;
    Data::ListenerBridge<5, 3> ownerBridge;
    GraphBox graph;
    std::list<FuncNodeController*> nodeMirror;
    // Ended before the base deletes the node controllers.
    NodeSignals nodeSignals;
    std::unique_ptr<OptionsController> optionsController;
};

} // namespace Zelk::QLMDataControl
