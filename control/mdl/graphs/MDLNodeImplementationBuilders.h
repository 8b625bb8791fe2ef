#pragma once
// The implementation contents of new MDL graph nodes, built outside the data tree.

#include "data/object/SecuredObject.h"

#include <memory>
#include <string>

namespace Zelk::IRay {
class AnnotationsController;
class Data;
class MDLTypeBase;
} // namespace Zelk::IRay
namespace Zelk::QLMData::Content {
struct Graph;
}
namespace Dyx::MDLData::Content {
struct MDLGraph;
struct MDLGraphNodeImplementationConstant;
struct MDLGraphNodeImplementationMDLGraphInstance;
struct MDLGraphNodeImplementationMDLInstance;
struct MDLGraphNodeImplementationQLMInstance;
} // namespace Dyx::MDLData::Content

namespace Dyx::MDLDataControl {

// The implementation contents of new MDL graph nodes, built outside the data tree; the caller
// owns each until it hands it to addNode.

// One operand named operandName holding value (empty: the type's default), taking no links;
// null without runtime, for a type not found or a value no operand holds.
MDLData::Content::MDLGraphNodeImplementationConstant* makeConstantImplementation(const std::string& typeName,
                                                                                 const std::string& operandName,
                                                                                 const std::shared_ptr<Zelk::IRay::Data>& value);
// One operand per parameter, in parameter order, holding the argument of value when it is a
// call, else the parameter's default (or its type's); connectable by
// acceptsConnectionByDefault. Null without runtime or definition.
MDLData::Content::MDLGraphNodeImplementationMDLInstance* makeMDLInstanceImplementation(
    const std::string& definitionName, const std::shared_ptr<Zelk::IRay::Data>& value);
// Path url, and one operand per exposed constant of the graph holding its value, marked
// default; empty for a graph outside the data tree.
MDLData::Content::MDLGraphNodeImplementationMDLGraphInstance* makeMDLGraphInstanceImplementation(
    const Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph>& graph, const std::string& url);
// Path url, the common and cooking parameters, one input bridging per connectable input and
// one output bridging per output; empty for a graph outside the data tree. The QLM
// parameters are made inside the addition's modification (SyncMDLQlmInstance).
MDLData::Content::MDLGraphNodeImplementationQLMInstance* makeQLMGraphInstanceImplementation(
    const Zelk::QLMData::Content::Graph* graph, const std::string& url);

// The default-connection rule of a parameter: "::anno::hidden()" says no, a
// "visible_by_default(bool)" argument decides, else its type: a colour does; beside
// material-like parameters only a material-like type does; otherwise all but strings do.
bool acceptsConnectionByDefault(const Zelk::IRay::AnnotationsController* annotations, const Zelk::IRay::MDLTypeBase* type,
                                bool materialLike);

} // namespace Dyx::MDLDataControl
