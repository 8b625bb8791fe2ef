#pragma once
// The controller of one module graph node: its connectors, upstream nodes and input exposure.

#include "package/mdl/MDLGraph.h"
#include "module/PluginDesc.h"
#include "module/Signal.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"

#include <QString>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Dyx::ModuleDataControl {

class MDLGraphIsAliveChangeNotifier;
class ModuleGraphController;
class ModuleGraphPluginDescUpdater;
class ModuleParameterController;
class ModuleParametersController;
class ModuleRangedValueController;
namespace Behavior {
class SyncModuleQLMInstance;
}

// Controller of one node of a module graph. Its connectors follow the node's plug-in
// description (one per visible input with an operand, one per visible output); it mirrors
// the nodes feeding it and tells them when a connection into this node comes or goes; it
// exposes the node as a graph input as an undoable edit. A node instancing another graph
// follows that graph by its path (ModuleNodeGraphReference.cpp): its description is the
// graph's own, kept in step, or a ghost one while the graph cannot be found.
class ModuleNodeController : public Zelk::QLMDataControl::BaseNodeController, public Zelk::Module::SignalTracker
{
    Q_OBJECT

public:
    using NodeBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode>;

    // Who makes the connectors: this class from the description, or the subclass (MDL node
    // kinds build theirs from their operands and types).
    enum class Connectors { FromDescription, BySubclass };

    ModuleNodeController(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController,
                         Connectors connectors = Connectors::FromDescription);
    ~ModuleNodeController() override;

    // Null for a node no longer in the data tree.
    static ModuleNodeController* sCreateController(const NodeBox& node,
                                                   Zelk::QLMDataControl::GraphController* graphController);
    // The controller of a live node, through its graph's module graph controller.
    static ModuleNodeController* sFindNodeController(const NodeBox& node);

    const NodeBox& getMDLGraphNode() const { return mdlNode; }
    ModuleGraphController* getModuleGraphController() const;
    const std::shared_ptr<ModuleParametersController>& getParametersController() const { return parametersController; }
    std::shared_ptr<ModuleParameterController> getParameterController(const std::string& name) const;
    const std::shared_ptr<Zelk::Module::PluginDesc>& getPluginDesc() const { return pluginDesc; }
    std::string getPluginDescIdentifier() const;
    bool isOutputPlugin() const;
    const std::shared_ptr<ModuleRangedValueController>& getRangedValueController();
    bool isNodeOfInterest() const { return nodeOfInterest; }
    void setIsNodeOfInterest(bool value);
    // Runs the connection handler of every node fed by the first output, then emits outputTypeChanged.
    void notifyDownstreamNodes(const Zelk::Data::DataMessage& message);
    // The node uid read at construction.
    unsigned int getCachedUid() const { return cachedUid; }

    Zelk::QLMDataControl::ConnectorType getInputTypeDescriptor(const std::string& input) const override;
    Zelk::QLMDataControl::ConnectorType getOutputTypeDescriptor(const std::string& output) const override;
    bool areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                            Zelk::QLMDataControl::NodeController* target) const override;
    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;

    virtual std::shared_ptr<Zelk::Module::PropertyDesc> getInputPropertyDesc(const std::string& name) const;
    virtual std::shared_ptr<Zelk::Module::PropertyDesc> getOutputPropertyDesc(const std::string& name) const;
    virtual bool isRootNode() const;
    virtual bool nodeQuery();
    virtual bool canBeGraphInput() const;
    virtual bool isGraphInput() const;
    // "Expose Node" / "Don't expose Node".
    virtual void setIsGraphInput(bool expose);
    virtual void getInputGuiInfos(const std::string& name, QString& label, QString& description) const;
    virtual void getOutputGuiInfos(const std::string& name, QString& label, QString& description) const;
    // Gives the parameter its default value, marked as the default; false, nothing changed and
    // failure() saying why, when the node has no such parameter or no default to give it.
    [[nodiscard]] virtual bool resetParameterToDefault(const std::string& name);
    // Why the last resetParameterToDefault failed.
    const QString& failure() const { return failure_; }
    virtual bool isVisibleByDefault() const;
    virtual bool setParameterStringValue(const std::string& name, const std::string& text);
    virtual bool isParameterVisible(const std::string& name, bool& visible) const;
    // Hooks of the node kinds: a connection from this node's outputs, or into this node, changed.
    virtual void onOutputLinkChanged(const Zelk::Data::DataMessage& message);
    virtual void onInputLinksChanged(const Zelk::Data::DataMessage& message);

    // The path of the graph a graph-instance node instances; empty for other nodes.
    std::string getReferenceGraphPath() const;
    // Drops the description updater; tells the GUI while the node is in the data tree.
    void disconnectFromReferenceGraph();
    // The referenced graph as last resolved; empty without reference.
    Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph> getReferenceGraph() const;
    // The referenced graph's module graph controller while that graph is in the data tree.
    Zelk::QLMDataControl::GraphController* getReferencedGraphController() const override;

    // The mirror of the source node uids of the node's connections, in connection order.
    const std::list<int>& getConnectionSources() const { return connectionSources; }

    // The behaviour that keeps a QLM-graph instance's operands in step with its graph, owned
    // for as long as this controller lives (the plain nodes manager attaches it).
    void setQLMInstanceSync(std::unique_ptr<Behavior::SyncModuleQLMInstance> sync);
    Behavior::SyncModuleQLMInstance* getQLMInstanceSync() const { return qlmInstanceSync.get(); }

signals:
    void outputTypeChanged();
    void inputTypeChanged();
    void guiInfosChanged();
    void isNodeOfInterestChanged();
    void parameterVisibilityChanged(std::string parameterName);

protected:
    // Keeps why a parameter edit failed; false, for it to return.
    bool fail(const QString& reason)
    {
        failure_ = reason;
        return false;
    }
    void onConnectionsMessage(const Zelk::Data::DataMessage& message);
    void syncInputConnectors();
    void syncOutputConnectors();
    void updateRangeChecking();

private:
    void buildConnectors();
    unsigned int implementationOutputUid(const std::string& name) const;
    void notifySource(int uid, const Zelk::Data::DataMessage& message);
    void setReferenceGraphPath(const std::string& path);
    void connectToReferenceGraph();
    void fillPluginDescFromGraph(ModuleGraphController* graph);
    // Ghost properties for the inputs and outputs the node still uses but its description lacks.
    void addGhostProperties();

    // The node as the MDL graph node it is, made once: the evaluators and checks ask for it
    // several times per input.
    NodeBox mdlNode;
    std::shared_ptr<Zelk::Module::PluginDesc> pluginDesc;
    std::shared_ptr<ModuleParametersController> parametersController;
    Zelk::Data::ListenerBridge<8, 152> connectionsListener;
    std::list<int> connectionSources;
    bool nodeOfInterest = false;
    std::shared_ptr<ModuleRangedValueController> rangedValueController;
    // The range check of the ranged value, made only while an error manager is registered.
    std::unique_ptr<QObject> rangeErrorProvider;
    unsigned int cachedUid = 0;
    QString failure_;
    std::unique_ptr<ModuleGraphPluginDescUpdater> pluginDescUpdater;
    std::unique_ptr<MDLGraphIsAliveChangeNotifier> referenceGraphNotifier;
    // The relays of the referenced graph's identifier, label and description changes.
    std::vector<boost::signals2::scoped_connection> referenceRelays;
    Zelk::Data::ListenerBridge<8, 2> implementationListener;
    std::unique_ptr<Behavior::SyncModuleQLMInstance> qlmInstanceSync;
};

} // namespace Dyx::ModuleDataControl
