#pragma once
// The controller of an MDL constant node, exposable as an input of the graph.

#include "data/listener/Listener.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"

namespace Dyx::MDLDataControl {

class MDLAnnotationListController;

// A constant node: one operand, its value. Exposed, it is an input of the graph named after
// its operand, with the type modifier the user chose; the node's input then accepts links
// (a default fed by another node).
class MDLGraphNodeControllerConstant : public MDLGraphNodeController
{
    Q_OBJECT

public:
    MDLGraphNodeControllerConstant(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerConstant() override;

    // Null unless the node is a constant.
    static MDLGraphNodeControllerConstant* sCreate(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    bool isExposed() const;
    // The stored modifier as MDL bits: uniform 2, varying 4, none 0.
    int getTypeModifier() const;
    // "Expose Constant MDL Node" / "Don't expose Constant MDL Node": the flag, the graph's
    // input and the operand's accept-connection flag in one undo step.
    void setExposed(bool exposed);
    // "Set Constant MDL Node type modifier"; nothing when unchanged.
    void setReturnTypeModifier(int modifier);
    // "Set Constant Node Name", made unique among exposed constants when exposed.
    void setConstantName(const std::string& name);
    std::string getConstantName() const;
    std::string getOperandName() const { return getConstantName(); }
    std::string getConstantTypeName() const;
    std::shared_ptr<MDLParameterController> getConstantParameterController() const;
    const std::shared_ptr<MDLAnnotationListController>& getAnnotationListController() const { return annotationList; }

    QString getIdentifier() const override;
    QString getLabel() const override;
    QString getDescription() const override;
    bool canBeGraphInput() const override { return true; }
    bool isGraphInput() const override { return isExposed(); }
    void setIsGraphInput(bool expose) override { setExposed(expose); }
    void getInputGuiInfos(const std::string& name, QString& label, QString& description) const override;
    [[nodiscard]] bool resetParameterToDefault(const std::string& name) override;
    OutputType getOutputType(int outputIndex) const override;
    bool acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const override;
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getInputType(const std::string& identifier) const override;

signals:
    void isExposedChanged();

private:
    MDLData::Content::MDLGraphNodeImplementationConstant* implementation() const;
    MDLData::Content::MDLOperandBase* operand() const;
    void onOperandRenamed(const Zelk::Data::DataMessage& message);
    // The text of a string annotation of the constant, as stored; empty when absent.
    std::string annotationText(const std::string& path) const;

    std::shared_ptr<MDLAnnotationListController> annotationList;
    Zelk::Data::ListenerBridge<5, 2> exposedListener;
    Zelk::Data::ListenerBridge<5, 2> typeModifierListener;
    Zelk::Data::ListenerBridge<2, 2> nameListener;
};

} // namespace Dyx::MDLDataControl
