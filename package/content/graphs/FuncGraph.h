#pragma once
// Function graphs: their nodes and the named constants of the nodes.

#include "package/content/values/ConstantValues.h"
#include "package/content/graphs/Node.h"

namespace Zelk::QLMData::Content {

// A named constant of a function node.
struct FuncData : ContainerStruct
{
    QLM_CONTENT_STRUCT(FuncData)
    using nameMeta_ = MetaTag<"name">;
    using constantValueMeta_ = MetaTag<"constantValue">;

    StringMember<nameMeta_> name;
    MetaBinder<DefaultValue, constantValueMeta_> constantValue;
};

// A node evaluating one function description.
struct FuncNode : Node
{
    QLM_CONTENT_STRUCT(FuncNode)
    using FunctionMeta = MetaTag<"function">;
    using TypeMeta = MetaTag<"type">;
    using FuncDatasMeta = MetaTag<"funcDatas", true>;

    StringMember<FunctionMeta> function;
    UnsignedMember<TypeMeta> type;
    MetaBinder<ContainerList<FuncData>, FuncDatasMeta> funcDatas;
};

struct FuncNodeList : ContainerList<FuncNode>
{
    QLM_CONTENT_META
};

// A function graph: the body of a function or the dynamic value of a parameter.
struct FuncGraph : ContainerStruct
{
    QLM_CONTENT_STRUCT(FuncGraph)
    using RootNodeMeta_ = MetaTag<"rootnode", true>;
    using GUIObjectsMeta_ = MetaTag<"GUIObjects", true>;
    using OptionsMeta_ = MetaTag<"options", true>;

    UnsignedMember<RootNodeMeta_> rootnode;
    FuncNodeList paramNodes;
    MetaBinder<GUIObjectList, GUIObjectsMeta_> GUIObjects;
    MetaBinder<Options, OptionsMeta_> options;
};

} // namespace Zelk::QLMData::Content
