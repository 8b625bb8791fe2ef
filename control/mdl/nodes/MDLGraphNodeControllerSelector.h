#pragma once
// The controller of a struct member selector, following the struct type that feeds it.

#include "data/listener/Listener.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"

namespace Dyx::MDLDataControl {

// A struct member selector: a struct value on its input, one member of it on its output.
// The selection lives in the node; it follows the struct type that feeds the node and
// prefers a member that the inputs downstream accept.
class MDLGraphNodeControllerSelector : public MDLGraphNodeController
{
public:
    MDLGraphNodeControllerSelector(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerSelector() override;

    // Null unless the node is a selector.
    static MDLGraphNodeControllerSelector* create(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    // "Set Selector value"; nothing when the type is no struct or lacks the member.
    void setSelectorValues(const std::string& structType, const std::string& member);

    QString getIdentifier() const override;
    void onOutputLinkChanged(const Zelk::Data::DataMessage& message) override;
    void onInputLinksChanged(const Zelk::Data::DataMessage& message) override;
    OutputType getOutputType(int outputIndex) const override;
    bool acceptsType(int inputIndex, const std::shared_ptr<Zelk::IRay::MDLTypeBase>& type) const override;

private:
    MDLData::Content::MDLGraphNodeImplementationSelector* implementation() const;
    void updateSelectedMember(const Zelk::Data::DataMessage& message);

    Zelk::Data::ListenerBridge<5, 2> typeListener;
};

} // namespace Dyx::MDLDataControl
