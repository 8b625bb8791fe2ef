#pragma once
// Base of the MDL graph node controllers: MDL-typed inputs and outputs, operands as parameters.

#include "control/module/ModuleNodeController.h"

#include <memory>
#include <string>

namespace Zelk::IRay {
class AnnotationsController;
class ElementParameter;
class MDLTypeBase;
} // namespace Zelk::IRay

namespace Dyx::MDLData::Content {
struct MDLGraphNodeImplementationMDLInstance;
}

namespace Dyx::MDLDataControl {

class MDLDynamicParametersController;
class MDLGraphController;
class MDLParameterController;
class MDLParametersController;

// Base of the controllers of MDL graph nodes: every input and output has an MDL type, links
// are accepted or refused by those types, and the operands of the node are its parameters.
// The kinds answer what the node computes; the slot names of the module node controller are
// the ones overridden (see README.md).
class MDLGraphNodeController : public ModuleDataControl::ModuleNodeController
{
    Q_OBJECT

public:
    // The type of an output and the annotations of the value it returns (definitions only).
    struct OutputType
    {
        std::shared_ptr<Zelk::IRay::MDLTypeBase> type;
        std::shared_ptr<Zelk::IRay::AnnotationsController> annotations;
    };

    MDLGraphNodeController(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeController() override;

    // The controller of a live node, through its graph's controller; null otherwise.
    static MDLGraphNodeController* sGetController(const NodeBox& node);
    // A new controller of the node's kind, owned by the caller; null for a node outside the
    // data tree.
    static MDLGraphNodeController* sCreateController(const NodeBox& node,
                                                     Zelk::QLMDataControl::GraphController* graphController);

    // The node's parameters (hides the module parameters of the base).
    std::shared_ptr<MDLParametersController> getParametersController() const { return parameters; }
    // The parameters as the elements of an array constructor; empty for every other node.
    std::shared_ptr<MDLDynamicParametersController> getDynamicParametersController() const;
    std::shared_ptr<MDLParameterController> getParameterController(const std::string& name) const;
    MDLGraphController* getMDLGraphController() const;
    // Whether an input standing for this node takes links by default: "::anno::hidden()"
    // says no, a "visible_by_default(bool)" argument decides, else the type of the first
    // output: a colour does; beside material-like parameters (materialLike) only a
    // material-like type does; otherwise every type but a string does.
    bool acceptsConnectionByDefault(bool materialLike) const;
    // The input's type, else the type of the definition parameter behind it.
    virtual std::shared_ptr<Zelk::IRay::MDLTypeBase> getExpectedInputType(const std::string& identifier) const;
    // The modifier bits of the output's type; 0 without type.
    int getOutputTypeModifier(int outputIndex) const;

    Zelk::QLMDataControl::ConnectorType getInputTypeDescriptor(const std::string& input) const override;
    Zelk::QLMDataControl::ConnectorType getOutputTypeDescriptor(const std::string& output) const override;
    bool isPassThrough() const override;
    bool areTypesCompatible(const std::string& outputIdentifier, const std::string& inputIdentifier,
                            Zelk::QLMDataControl::NodeController* target) const override;
    void getInputGuiInfos(const std::string& name, QString& label, QString& description) const override;
    bool setParameterStringValue(const std::string& name, const std::string& text) override;
    void onOutputLinkChanged(const Zelk::Data::DataMessage& message) override;
    void onInputLinksChanged(const Zelk::Data::DataMessage& message) override;

    virtual OutputType getOutputType(int outputIndex) const = 0;
    virtual bool acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const;
    virtual std::shared_ptr<Zelk::IRay::MDLTypeBase> getInputType(const std::string& identifier) const;
    virtual std::shared_ptr<Zelk::IRay::ElementParameter> getDefinitionParameter(const std::string& identifier) const;
    virtual std::string getParameterName(const std::string& identifier) const;

signals:
    void mdlPathChanged();

protected:
    // Kinds with a parameter list of their own put it in place at construction.
    void setParametersController(std::shared_ptr<MDLParametersController> controller);
    // Instances of definitions refuse varying values on uniform inputs.
    virtual bool isDefinitionInstance() const { return false; }
    // Appends one input connector per parameter, named after its operand.
    void addParameterInputConnectors();
    // Appends an output connector.
    void appendOutputConnector(const std::string& identifier, unsigned int uid);
    // The connectors of a node that passes one value on: input "input", output "output".
    void addSingleInputAndOutputConnectors();

private:
    std::shared_ptr<MDLParametersController> parameters;
};

// The MDL-instance implementation of a node; null for a node of another kind or none.
MDLData::Content::MDLGraphNodeImplementationMDLInstance* mdlInstanceOf(
    const ModuleDataControl::ModuleNodeController::NodeBox& node);

// Reference types (resources, distribution functions) and the material struct.
bool isMaterialLikeType(const Zelk::IRay::MDLTypeBase* type);

} // namespace Dyx::MDLDataControl
