#pragma once

// Undoable additions of nodes, with the sub-objects they need from the start, to
// compositing, function and FX-map graphs, and of parameter arrays and dynamic
// parameters. As in ContentEdits.h: the caller's modification records one insertion per
// node, uids are drawn against the uid index of the receiving list, and an empty handle
// adds nothing. The callers look the node descriptions up and pass them in.

#include "package/content/edits/ContentEdits.h"

#include <memory>

namespace Zelk::QLMData {

namespace Desc {
class Filter;
struct Function;
struct DescParameter;
class ParametersSet;
} // namespace Desc

namespace Content {
struct CompFilter;
struct CompNode;
struct FuncGraph;
struct FuncNode;
struct FxMapGraph;
struct FxMapNode;
struct Parameter;
struct ParamsArray;
struct ParamsArrayCell;
} // namespace Content

// A node running the filter, with one output whose type follows the filter's output
// types: COLOR when both image types are allowed and the "colorswitch" default of the main
// set is true or missing, GRAYSCALE when it is false; else COLOR, else FLOAT1 (256), else
// the lowest allowed type.
Content::CompNode* addFilterNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                 const std::shared_ptr<Desc::Filter>& filter);
// The node of a graph input: one output of the input's type and, from the base set, the
// parameters marked for input nodes with their flagged defaults (relativeTo 1). A stored
// default of the wrong type throws boost::bad_any_cast before anything is added.
Content::CompNode* addInputNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                const Content::ParamInput& input, const Desc::ParametersSet& baseParameters,
                                std::size_t index);
Content::CompNode* addOutputBridgeNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                       const Content::GraphOutput& output, std::size_t index);
// An instance of a graph of the live tree: its package URL, copies of its base-parameter
// overrides that the base set describes, and one output and output bridging per graph
// output. A graph that is gone or outside the tree gives an instance without reference.
Content::CompNode* addInstanceNode(ModificationContext& context, const Box<Content::Graph>& graph,
                                   const Box<Content::Graph>& instantiated, const Desc::ParametersSet& baseParameters);

// A "while" node (kind 3) gets the datum "while" holding 32.
Content::FuncNode* addFunctionNode(ModificationContext& context, const Box<Content::FuncGraph>& graph,
                                   const std::shared_ptr<Desc::Function>& function);
// A node of the "instance" description whose datum holds the package URL of a function of
// the live tree; without such a function, a plain node of that description.
Content::FuncNode* addFuncInstanceNode(ModificationContext& context, const Box<Content::FuncGraph>& graph,
                                       const Box<Content::Function>& function,
                                       const std::shared_ptr<Desc::Function>& instanceDescription);

Content::FxMapGraph* addFxMapGraph(ModificationContext& context, const Box<Content::CompFilter>& filter,
                                   const std::string& name);
// A data record of the type and a node referring to it: two insertions.
Content::FxMapNode* addFxMapNode(ModificationContext& context, const Box<Content::FxMapGraph>& graph,
                                 const std::string& type);
// A new node sharing the type and data record of node.
Content::FxMapNode* addFxMapNodeCopy(ModificationContext& context, const Box<Content::FxMapGraph>& graph,
                                     const Content::FxMapNode& node);
Content::ParamsArray* addParamsArray(ModificationContext& context,
                                     const Box<Data::ContainerList<Content::ParamsArray>>& arrays,
                                     const std::string& name);
Content::ParamsArrayCell* addParamsArrayCell(ModificationContext& context,
                                             const Box<Data::ContainerList<Content::ParamsArrayCell>>& cells);
// A parameter of the description whose value is a new empty function graph.
Content::Parameter* addDynamicParameter(ModificationContext& context,
                                        const Box<Data::ContainerList<Content::Parameter>>& parameters,
                                        const Desc::DescParameter& description);

} // namespace Zelk::QLMData
