#pragma once
// The controller of one MDL graph: its MDL node controllers, root, annotations and links.

#include "control/module/ModuleGraphController.h"

#include <QSharedPointer>

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {
class Data;
}
namespace Zelk::Module {
class GraphDefinition;
}
namespace Zelk::QLMData::Content {
struct Graph;
}
namespace Zelk::QLMDataControl {
class ResourceListener;
class InputConnectorController;
class OutputConnectorController;
} // namespace Zelk::QLMDataControl

namespace Dyx::MDLDataControl {

class MDLAnnotationListController;
class MDLGraphNodeController;
class MDLGraphNodeDescription;
class MDLParameterController;

// The controller of one MDL graph: a module graph controller whose nodes get MDL node
// controllers, with a root node, the label and description as MDL annotations, and the
// standard graph annotations made sure of. One per graph, owned by the graph.
class MDLGraphController : public ModuleDataControl::ModuleGraphController
{
public:
    // Makes the MDL node controllers; the kinds not controlled yet get none.
    struct MDLNodesManager : NodesManager
    {
        ModuleDataControl::ModuleNodeController* createNodeController(const NodeBox& node) override;
    };

    // Use sGetController: the graph keeps its one controller.
    explicit MDLGraphController(const GraphBox& graph);
    ~MDLGraphController() override;

    // MDL graph instances nest at most this deep, as compositing graph instances do: a graph
    // instanced deeper gets no controller (hostile packages would exhaust the stack).
    static constexpr std::size_t MaxInstanceNesting = 64;

    // The graph's controller, made and initialised on the first request; null for an empty
    // box, while that controller is being built, and for a graph first asked for from inside
    // MaxInstanceNesting controllers being built (said once in the log).
    static MDLGraphController* sGetController(const GraphBox& graph);
    // How deep MDL graph instances are known to nest below the graph (0 until an evaluation
    // notes more), kept on the graph itself: each evaluation of a chain starts afresh, and a
    // package of thousands of graphs would otherwise walk 64 levels below each of them.
    static std::size_t sKnownInstanceDepth(const MDLData::Content::MDLGraph& graph);
    static void sNoteInstanceDepth(MDLData::Content::MDLGraph& graph, std::size_t depth);
    // The existing controller only.
    static MDLGraphController* sFindController(const GraphBox& graph);

    // While a scope lives, the controllers that sGetController makes belong to it (to the
    // innermost of nested scopes): its end destroys them, newest first, unless keep() was
    // called, so that an export of many graphs holds the controllers of one graph at a time.
    // Controllers made before the scope stay. Nothing may hold on to a released controller.
    class ReleaseScope
    {
    public:
        ReleaseScope();
        ~ReleaseScope();
        ReleaseScope(const ReleaseScope&) = delete;
        ReleaseScope& operator=(const ReleaseScope&) = delete;

        // The scope's controllers stay with their graphs.
        void keep() { made.clear(); }

    private:
        friend class MDLGraphController;
        std::vector<GraphBox> made;
        ReleaseScope* outer;
    };

    QString getLabel() const override;
    QString getDescription() const override;
    // "Set Graph Identifier" (the display name); nothing when unchanged.
    void setLabel(const QString& label) override;
    // "Set Graph Description"; nothing when unchanged.
    void setDescription(const std::string& description);
    bool hasRootNode() const override { return true; }
    // The chain of the registered MDLGraphNodeGeneratorProvider for a link the target does
    // not take directly; none without a provider (the program registers none).
    std::shared_ptr<ModuleDataControl::ModuleNodeGenerator> createConversionGenerator(
        ModuleDataControl::ModuleNodeController* source, int outputIndex, ModuleDataControl::ModuleNodeController* target,
        const std::string& inputIdentifier) const override;
    // The link operation: output to input as "Connect Nodes". Types that do not meet are
    // linked through the conversion chain the generator makes, all in that one command; a
    // chain that does not join both ends is taken back whole and the link refused.
    struct LinkResult
    {
        bool linked = false;
        std::vector<MDLGraphNodeController*> created;
        QString reason;
    };
    LinkResult createLink(Zelk::QLMDataControl::OutputConnectorController* output,
                          Zelk::QLMDataControl::InputConnectorController* input);
    // Node additions (MDLGraphNodeAdders.cpp), each one undoable command; the new node's
    // controller, or null with nothing added. Kinds "selector" and "passthrough" ("Add
    // Atomic Node"), "arrayconstructor", "arrayindexoperator", "arraylengthoperator" and
    // "ternaryoperator" (the operator definition's instance, found by its kind).
    MDLGraphNodeController* addAtomicNode(const std::string& kind);
    // The kind of the description's class.
    MDLGraphNodeController* addNodeFromDescription(const QSharedPointer<MDLGraphNodeDescription>& description);
    // "Add MDL Graph Instance Node": one operand per exposed constant of the graph, holding
    // its value; null for this graph and a graph that instances it, directly or not.
    ModuleDataControl::ModuleNodeController* addGraphInstanceNode(Zelk::Data::BaseObject* graph) override;
    // The same, as an MDL node controller.
    MDLGraphNodeController* addGraphInstanceNode(const GraphBox& graph);
    // An instance of texture_2d, bsdf_measurement or light_profile (by the resource's type)
    // whose "name" is the resource's package URL: two undo steps, the node and its name.
    MDLGraphNodeController* addResourceNode(Zelk::QLMDataControl::ResourceListener* resource);
    // A constant when the name is an MDL type name, else an instance of the function or
    // material definition of that name; value (may be empty) starts a constant.
    MDLGraphNodeController* addMDLNode(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value);
    // "Add QLM Graph Instance Node": the graph's package URL (without dependency for a graph
    // of the same package), the common parameters, one QLM parameter per value input, one
    // input bridging per connectable input ("$1", "$2" ...) and one output bridging per output.
    MDLGraphNodeController* addQLMGraphInstanceNode(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>& graph);
    // "Create constant node from parameter", one undo step (ConstantFromParameter.cpp): a
    // node of definitionName, else chosen from the parameter's type (an array constructor
    // for a deferred-size array, the constructor of a struct, a constant otherwise), filled
    // from the parameter, 200 units left of its node at its depth and linked into it. Null
    // for a parameter without type and when no node can be made for the name.
    MDLGraphNodeController* createConstantNodeFromParameter(const std::shared_ptr<MDLParameterController>& parameter,
                                                            std::string definitionName);
    // "New MDL Graph" in the package or folder, following the source definition when one with
    // a name is given; with a material root, an instance of the material constructor whose
    // operands all accept links, made the graph's root. The new graph's controller, or null.
    static MDLGraphController* createMDLGraph(const ObjectBox& parent, const QString& identifier, bool withMaterialRoot,
                                              const Zelk::Module::GraphDefinition* source = nullptr);

    // Function instances refresh their parameters and types (undoable edits).
    virtual void onInitializationFinished();

    std::string getGraphDefinitionId() const;
    // One per graph input, in input order; null for an input naming no controlled node.
    std::vector<MDLGraphNodeController*> getInputNodeControllers() const;
    MDLGraphNodeController* getMDLRootNodeController() const;
    const std::shared_ptr<MDLAnnotationListController>& getAnnotationListController() const { return annotationList; }

private:
    // The package URL an added node names the object by.
    std::string packageUrlOf(const Zelk::Data::BaseObject* object) const;

    std::shared_ptr<MDLAnnotationListController> annotationList;
    bool nodesInitialized = false;
};

} // namespace Dyx::MDLDataControl
