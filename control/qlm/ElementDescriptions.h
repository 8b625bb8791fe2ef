#pragma once

// The help records that need the live controllers: compositing, function and FX-map nodes
// (read through their node controllers), compositing node outputs, parameters and UV set
// map entries; and describeElement, the record of any element. The package-level records
// are package/content's (ElementHelp.h).

#include "package/content/components/ElementHelp.h"

#include <string>

namespace Zelk::QLMData {

namespace Content {
struct CompNode;
struct CompOutput;
struct FuncNode;
struct FxMapNode;
struct Parameter;
struct UVSetMaterialMapEntry;
} // namespace Content

// By the node's implementation: a filter's description, an instance ("Ghost Instance"
// when its graph is not found), an input or output bridge ("Ghost ..." without its graph
// input or output); empty without a controller.
ElementHelp getCompNodeHelp(const HelpBox<Content::CompNode>& node);
// The output connector's texts, else the node's record.
ElementHelp getCompOutputHelp(const HelpBox<Content::CompOutput>& output);
ElementHelp getFuncNodeHelp(const HelpBox<Content::FuncNode>& node);
ElementHelp getFxMapNodeHelp(const HelpBox<Content::FxMapNode>& node);
// title "<label>[<owner>]": the owner is an FX-map record's set, a node's filter, or the
// graph; empty without a description of the parameter.
ElementHelp getParameterHelp(const HelpBox<Content::Parameter>& parameter);
// The graph the entry names, with the package and path as its help text.
ElementHelp getUVSetMaterialMapEntryHelp(const HelpBox<Content::UVSetMaterialMapEntry>& entry);

} // namespace Zelk::QLMData

namespace Zelk::QLMDataControl {

// The record of any element, by its class: nodes, outputs, graphs, resources, functions,
// packages (their file's name), folders, parameter values (their function's, else their
// parameter's), the packages list, map entries and GUI objects; empty for anything else.
QLMData::ElementHelp describeElement(const Data::DataPointerBox<Data::BaseObject>& element);
// The tooltip record of a graph URL: the graph's texts, its help text replaced by its
// package file and folder path.
QLMData::ElementHelp describeQLMGraphUrl(const std::string& url);

} // namespace Zelk::QLMDataControl
