#pragma once
// The controller of a dot node, forwarding the type that feeds it.

#include "control/mdl/nodes/MDLGraphNodeController.h"

namespace Dyx::MDLDataControl {

// A dot node: one input taking any type, one output forwarding the type that feeds it. It
// stores no type and edits nothing; upstream it reports what the inputs behind it expect.
class MDLGraphNodeControllerPassthrough : public MDLGraphNodeController
{
public:
    MDLGraphNodeControllerPassthrough(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);
    ~MDLGraphNodeControllerPassthrough() override;

    // Null unless the node is a dot.
    static MDLGraphNodeControllerPassthrough* create(const NodeBox& node, Zelk::QLMDataControl::GraphController* graphController);

    QString getIdentifier() const override;
    QString getDescription() const override;
    OutputType getOutputType(int outputIndex) const override;
    bool acceptsType(int, const std::shared_ptr<Zelk::IRay::MDLTypeBase>&) const override { return true; }
    // The type every input behind the dot expects; empty when they disagree.
    std::shared_ptr<Zelk::IRay::MDLTypeBase> getExpectedInputType(const std::string& identifier) const override;
};

} // namespace Dyx::MDLDataControl
