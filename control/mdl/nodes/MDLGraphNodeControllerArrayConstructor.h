#pragma once
// The controller of an MDL array constructor instance, its element and array types following links.

#include "control/mdl/nodes/MDLGraphNodeControllerInstance.h"

#include <memory>
#include <string>

namespace Zelk::IRay {
class MDLTypeArray;
} // namespace Zelk::IRay

namespace Dyx::MDLDataControl {

class MDLDynamicParametersController;

// An instance of the MDL array constructor: any number of element inputs ("element",
// "element:1", ..., always one free after the highest linked one) of one element type, and
// an array output. The element type follows what feeds the inputs, the array type what the
// output feeds, each follows the other; the node's parameters (the elements) are rebuilt
// inside the modification that changed the types.
class MDLGraphNodeControllerArrayConstructor : public MDLGraphNodeControllerInstance
{
    Q_OBJECT

public:
    MDLGraphNodeControllerArrayConstructor(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerArrayConstructor() override;

    // Null unless the node instances the array constructor.
    static MDLGraphNodeControllerArrayConstructor* create(const NodeBox& node,
                                                          Zelk::QLMDataControl::GraphController* graphController);

    const std::shared_ptr<Zelk::IRay::MDLTypeBase>& getElementType() const { return elementType; }
    const std::shared_ptr<Zelk::IRay::MDLTypeArray>& getArrayType() const { return arrayType; }
    // Empty and array types refused; with an element type known, what may feed it.
    bool isElementTypeAccepted(const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const;

    QString getIdentifier() const override;
    QString getDescription() const override;
    // Label: the input's position; description: "1st element", "2nd element", ...
    void getInputGuiInfos(const std::string& name, QString& label, QString& description) const override;
    // The elements have no default to go back to.
    [[nodiscard]] bool resetParameterToDefault(const std::string& name) override;
    void onOutputLinkChanged(const Zelk::Data::DataMessage& message) override;
    void onInputLinksChanged(const Zelk::Data::DataMessage& message) override;
    OutputType getOutputType(int outputIndex) const override;
    bool acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getInputType(const std::string& identifier) const override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getExpectedInputType(const std::string& identifier) const override;
    // The argument name of the input: its position in decimal; empty for no such input.
    std::string getParameterName(const std::string& identifier) const override;
    void refreshTypes() override;

private:
    std::shared_ptr<Zelk::IRay::MDLTypeBase> computeElementType() const;
    std::shared_ptr<Zelk::IRay::MDLTypeArray> computeArrayType() const;
    // A fixed-size array of the element type, one element per input but the free one.
    std::shared_ptr<Zelk::IRay::MDLTypeArray> makeArrayType() const;
    // "dummy" elements holding the element type's default, one per input but the free one.
    void rebuildParameters(Zelk::Data::ModificationContext& context);
    // The array type taken from what the output feeds, at construction.
    void takeArrayTypeFromDownstream();
    void refreshDownstreamFunctions();

    std::shared_ptr<Zelk::IRay::MDLTypeBase> elementType;
    std::shared_ptr<Zelk::IRay::MDLTypeArray> arrayType;
};

} // namespace Dyx::MDLDataControl
