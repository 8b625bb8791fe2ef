#pragma once
// The editing front of one module graph: node controllers, inputs, outputs, undoable edits.

#include "data/listener/Listener.h"
#include "package/mdl/MDLGraph.h"
#include "module/GraphDefinition.h"
#include "module/PluginDesc.h"
#include "control/module/ModuleGraphIOListener.h"
#include "control/qlm/controllers/graphs/GraphController.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMDataControl {
class AttributesController;
}

namespace Dyx::ModuleDataControl {

class ModuleAnnotationListController;
class ModuleNodeController;
// A node that bridges two connector types when a link would join them; the MDL graph
// layer makes them.
class ModuleNodeGenerator;

// The editing front of one module graph: one node controller per node in node-list order,
// the graph's inputs and outputs, and the graph's edits as undoable commands.
// A command text of the graph controller, translated in its context.
QString trGraph(const char* text);

class ModuleGraphController : public Zelk::QLMDataControl::GraphController
{
    Q_OBJECT

public:
    using GraphBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph>;
    using NodeBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraphNode>;
    using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;
    using GraphIO = ModuleGraphIOListener::GraphIO;

    // The kind-specific choices of a graph controller: which controller a node gets, what
    // goes with a removed node, what new node controllers need.
    struct NodesManager
    {
        virtual ~NodesManager();
        // A module node controller for a node in the data tree; null otherwise.
        virtual ModuleNodeController* createNodeController(const NodeBox& node);
        // Inside the removal's modification: erases the first graph output, then the first
        // graph input, bound to the node.
        virtual void onNodeRemoved(ModuleNodeController* controller, Zelk::Data::ModificationContext& context);
        virtual void onNodesAdded(const QList<Zelk::QLMDataControl::NodeController*>& controllers);

        ModuleGraphController* controller = nullptr;
    };

    // A plug-in with input values, one per input in input order; null keeps the default.
    struct PluginNodeDescription
    {
        std::shared_ptr<Zelk::Module::PluginDesc> desc;
        std::vector<std::unique_ptr<Zelk::Module::Value::Data>> values;
    };

    ModuleGraphController(const GraphBox& graph, std::shared_ptr<const Zelk::Module::GraphDefinition> graphDefinition,
                          std::unique_ptr<NodesManager> nodesManager);
    ~ModuleGraphController() override;

    // "New Module Graph": a graph with a fresh uid and a unique identifier at the end of a
    // package's or folder's content, with the implementation when one is given (taken
    // over); its controller, or null when the parent is neither.
    static ModuleGraphController* sCreate(const ObjectBox& parent, const QString& identifier,
                                          Zelk::Data::BaseObject* implementation = nullptr);
    // The graph's controller through the controllers cached on graphs; it then hands new
    // node controllers to its nodes manager.
    static ModuleGraphController* sGetController(const GraphBox& graph);
    static ModuleGraphController* sFindController(const GraphBox& graph);

    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    // "Set Graph Identifier": made valid and unique among the graph's siblings.
    void setIdentifier(const QString& identifier) override;
    // "Set Graph Label"; nothing when unchanged.
    void setLabel(const QString& label) override;
    // "Remove Node": the node with the connections leaving it, the GUI object pinned to it
    // and its graph input and output; keepLinks joins what fed it to what it fed.
    void removeNode(Zelk::QLMDataControl::NodeController* controller, bool keepLinks) override;
    Zelk::QLMDataControl::AttributesController* getAttributesController() const override;
    void clearRecentNodes() override;
    virtual bool hasRootNode() const;
    virtual std::shared_ptr<ModuleNodeGenerator> createConversionGenerator(ModuleNodeController* source,
                                                                           int outputIndex,
                                                                           ModuleNodeController* target,
                                                                           const std::string& inputIdentifier) const;
    virtual bool isExposablePlugin(const std::shared_ptr<Zelk::Module::PluginDesc>& desc) const;
    virtual bool isOutputPlugin(const std::shared_ptr<Zelk::Module::PluginDesc>& desc) const;
    virtual std::string typeToString(const Zelk::Module::Type& type) const;
    virtual std::shared_ptr<Zelk::Module::PluginDesc> findPluginDesc(const std::string& path) const;
    virtual ModuleNodeController* addGraphInstanceNode(Zelk::Data::BaseObject* graph);
    virtual bool nodeQuery(ModuleNodeController* controller);

    // "Set Graph Description".
    void setDescription(const std::string& description);
    // "Debug: Setting root node": the graph's outputs become one output bound to the node.
    void setRootNode(ModuleNodeController* node);
    ModuleNodeController* getRootNodeController() const;

    // One modification (the text, or "Add Module Node") appending a node with a fresh uid;
    // its controller, or null when nothing was added.
    ModuleNodeController* addNode(Zelk::Data::BaseObject* implementation,
                                  std::function<void(Zelk::Data::ModificationContext&, MDLData::Content::MDLGraphNode*)> init,
                                  const QString& commandText);
    ModuleNodeController* addNode(const std::shared_ptr<Zelk::Module::PluginDesc>& desc);
    // Inside the command group "Add node": the node, its position and its input values. Null,
    // adding nothing, when a value does not fit its input, failure() saying which and why.
    ModuleNodeController* addPluginNode(const PluginNodeDescription& description, const QPointF& position);
    // Why the last addPluginNode added nothing.
    const QString& failure() const { return failure_; }
    ModuleNodeController* addNodeForObject(const ObjectBox& object);
    ModuleNodeController* addNodeByPath(const std::string& path);
    unsigned int generateNodeUid() const;

    MDLData::Content::MDLIO* getOrCreateNodeOutput(MDLData::Content::MDLGraphNode* node, const std::string& name);
    std::string defaultNodeOutputName(const std::shared_ptr<Zelk::Module::PluginDesc>& desc, int kind) const;
    std::string nodeOutputName(ModuleNodeController* node, int kind) const;
    // Unique among the graph's inputs, "constant" standing for an empty text.
    QString makeUniqueInputIdentifier(const QString& text) const;
    const GraphIO* getGraphInputEntry(const ModuleNodeController* node) const;
    const GraphIO* getGraphOutputEntry(const ModuleNodeController* node) const;
    ModuleNodeController* findNodeControllerOfObject(const ObjectBox& object) const;

    std::vector<ModuleNodeController*> getNodesOfInterest() const;
    void setNodesOfInterest(const std::vector<ModuleNodeController*>& nodes);
    void toggleNodesOfInterest(const std::vector<ModuleNodeController*>& nodes);
    void clearNodeOfInterest(ModuleNodeController* node);

    const GraphBox& getGraph() const { return graph; }
    const ModuleGraphIOListener& getInputsListener() const { return inputsListener; }
    const ModuleGraphIOListener& getOutputsListener() const { return outputsListener; }
    const std::shared_ptr<ModuleAnnotationListController>& getAnnotations() const { return annotations; }
    bool isNotifyingNodesManager() const { return notifyNodesManager; }
    void setNotifyNodesManager() { notifyNodesManager = true; }

signals:
    void nodesOfInterestChanged();

private:
    void onNodeListMessage(const Zelk::Data::DataMessage& message);
    void applyNodeListChanges(Zelk::Data::ModificationContext* context, const Zelk::Data::IndexChangeList& edits);
    void removeGraphObjects(const std::vector<ObjectBox>& objects, Zelk::Data::ModificationContext& context);
    void reconnectAroundNodes(const std::vector<ObjectBox>& nodes, Zelk::Data::ModificationContext& context);

    Zelk::Data::ListenerBridge<3, 152> nodeListBridge;
    Zelk::Data::ListenerBridge<5, 2> identifierBridge;
    ModuleGraphIOListener inputsListener;
    ModuleGraphIOListener outputsListener;
    GraphBox graph;
    QString failure_;
    // One entry per node of the node list, in its order: the node and its controller (null
    // for a node that has none), and the same pairs indexed by node for lookups.
    struct MirroredNode
    {
        Zelk::Data::BaseObject* node;
        ModuleNodeController* controller;
    };
    std::list<MirroredNode> nodeControllerMirror;
    std::unordered_map<const Zelk::Data::BaseObject*, ModuleNodeController*> controllersByNode;
    std::shared_ptr<ModuleAnnotationListController> annotations;
    std::unique_ptr<NodesManager> nodesManager;
    bool notifyNodesManager = false;
    std::unique_ptr<Zelk::QLMDataControl::AttributesController> attributesController;
    std::weak_ptr<const Zelk::Module::GraphDefinition> graphDefinition;
};

} // namespace Dyx::ModuleDataControl
