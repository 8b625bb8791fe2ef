#pragma once
// The controller of one function-graph node: description, constant modifier, connectors and type.

#include "package/content/descriptions/DescFunction.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"

#include <boost/any.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Zelk::QLMDataControl {

class BaseFuncDataModifier;
class FuncGraphController;

// The controller of one node of a function graph: its description (built-in, or built
// from the function an "instance" node calls, or the "Ghost Function" stand-in), the typed
// modifier of its constant, one input connector per description input and the output
// "unique_filter_output", and the generic type Template1 that each node fixes for itself
// along its links.
class FuncNodeController : public BaseNodeController
{
public:
    using FuncNodeBox = Data::DataPointerBox<QLMData::Content::FuncNode>;
    using FunctionBox = Data::DataPointerBox<QLMData::Content::Function>;

    FuncNodeController(const FuncNodeBox& node, FuncGraphController* graph);
    ~FuncNodeController() override;

    // Node-controller answers.
    ConnectorType getInputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getOutputTypeDescriptor(const std::string& identifier) const override;
    ConnectorType getInputConnectorType(const std::string& identifier) const override;
    bool isPassThrough() const override;
    ConnectorType getOutputConnectorType(const std::string& identifier) const override;
    bool isInputTypeDynamic(const std::string& identifier) const override;
    std::string getOutputIdentifier(unsigned int outputUid) const override;
    bool areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                            NodeController* target) const override;
    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    ConnectorType getNodeTypeDescriptor() const override;
    GraphController* getReferencedGraphController() const override;
    void onInputLinked(Data::ModificationContext* context, ConnectorLink* link) override;
    void onInputUnlinked(Data::ModificationContext* context, ConnectorLink* link) override;
    void updateInputType(const ConnectorType& type, InputConnectorController* input,
                         Data::ModificationContext* context) override;
    void applyNodeType(const ConnectorType& type, Data::ModificationContext* context) override;
    void propagateOutputType(Data::ModificationContext* context) override;

    std::shared_ptr<QLMData::Desc::Function> getFunctionDesc() const { return functionDesc; }
    std::string getFunctionIdentifier() const;
    unsigned int getFunctionKind() const;
    bool isInstance() const;
    FuncNodeBox getFuncNode() const { return funcNode; }
    FuncGraphController* getFuncGraphController() const;
    bool isOutputNode() const;
    // Whether the node's output type may be the graph's output.
    bool isOutputTypeAccepted(bool useOutputConnector) const;
    // A variable getter (kinds 5 to 14) whose variable name is name.
    bool readsVariable(const std::string& name) const;

    // The constant as the class of the description's data type; empty without one.
    boost::any getFuncDataValue() const;
    // False for a node without constant, an unchanged value or a value of another class.
    bool setFuncDataValue(const boost::any& value);
    BaseFuncDataModifier* getFuncDataModifier() const { return funcDataModifier.get(); }

    // Type resolution of Template1 connectors.
    unsigned int getInputType(const std::string& identifier, bool resolve) const;
    unsigned int getOutputType(bool resolve) const;
    unsigned int getConnectorType(const std::string& identifier) const;
    // The type the node's output carries: the type a generic node has fixed (Template1 while
    // it has none), else the declared type (an instance's: its function's type).
    unsigned int getResolvedOutputType() const;
    ConnectorType resolveInputTypeDescriptor(const std::string& identifier) const;
    bool hasCompatibleTemplateInput() const;

    // Instance nodes.
    std::string getInstanceUrl() const;
    FunctionBox getReferencedFunction() const;
    // Resolved: the instanced function is found in the live tree; a ghost otherwise.
    bool isGhost() const;

    boost::signals2::signal<void()> nodeTypeChanged;
    boost::signals2::signal<void()> referencedFunctionUpdated;
    boost::signals2::signal<void()> funcDatasChanged;
    boost::signals2::signal<void()> nodeContentChanged;

private:
    void updateFunctionDesc();
    void initFuncDataModifier();
    void updateConnectors();
    std::shared_ptr<QLMData::Desc::Function> makeInstanceFunctionDesc() const;
    unsigned int allowedTemplateTypes() const;
    bool isDeclaredTemplate(const std::string& identifier) const;
    bool isInTree() const;
    void onNodeTypeChanged(const Data::DataMessage& message);
    void onFuncDatasChanged(const Data::DataMessage& message);
    void onReferencedInputsChanged(const Data::DataMessage& message);
    void onReferencedFunctionChanged(const Data::DataMessage& message);

    InputConnectorController* unlinkingInput = nullptr;
    FuncNodeBox funcNode;
    std::shared_ptr<QLMData::Desc::Function> functionDesc;
    std::unique_ptr<BaseFuncDataModifier> funcDataModifier;
    // The function whose lists the reference listeners watch.
    Data::DataPointerBox<Data::BaseObject> watchedFunction;
    Data::ListenerBridge<3, 7> referenceValueListener;
    Data::ListenerBridge<2, 157> referenceStructureListener;
    // The modification in which propagation last reached this node: a loop of generic
    // nodes visits each node once per modification.
    std::uint64_t propagationId = 0;
    Data::ListenerBridge<1, 2> typeListener;
    Data::ListenerBridge<8, 157> funcDatasListener;
    // The output-node type check, made only while an error manager is registered.
    std::unique_ptr<QObject> outputTypeErrorProvider;
};

// The controller of the function node that holds child (its funcDatas list, say); null
// when there is none.
FuncNodeController* getFuncNodeController(const Data::BaseObject* child);
// The type the node's output carries, as its controller answers it, without building one:
// a generic node's fixed type (Template1 while it has none), an instance's function type
// (Void for a ghost), else the description's type; 0 for an unknown function.
unsigned int resolvedOutputTypeOf(const QLMData::Content::FuncNode& node);
// The function an "instance" node calls, resolved in the node's package; empty when the
// node is not an instance, has no URL or the URL names no function.
Data::DataPointerBox<QLMData::Content::Function> referencedFunctionOf(const QLMData::Content::FuncNode& node);
// The built-in description of the node's function; empty for "instance".
std::shared_ptr<QLMData::Desc::Function> getFunctionDescOfNode(const QLMData::Content::FuncNode& node);

} // namespace Zelk::QLMDataControl
