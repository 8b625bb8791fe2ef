#pragma once
// The failure line of an evaluation upstream of a root, and the one form of a node's failure line.

#include <QString>

#include <memory>
#include <optional>

namespace Dyx::ModuleDataControl {
class ModuleNodeEvaluator;
}
namespace Dyx::MDLData::Content {
struct MDLGraphNode;
}

namespace Dyx::MDLDataControl {

// After the wait for an evaluation: the failure line of the evaluator or of the first
// evaluator upstream of it that has one (MDLGraphNodeEvaluator::getFailure, depth first in
// link order); none when every needed result is there.
[[nodiscard]] std::optional<QString>
findEvaluatorFailure(const std::shared_ptr<ModuleDataControl::ModuleNodeEvaluator>& root);

// "node <uid> [(<user id>)]", how a line names a node.
QString describeNode(const MDLData::Content::MDLGraphNode& node);

// "MDL Graph '<path in package>': node <uid> [(<user id>)] <what>", the form every line of a
// node that cannot be evaluated takes.
QString describeNodeFailure(const MDLData::Content::MDLGraphNode& node, const QString& what);

} // namespace Dyx::MDLDataControl
