#pragma once
// Compositing nodes: filters, instances, bridges, outputs, input values and routing.

#include "package/content/graphs/FxMapGraph.h"

namespace Zelk::QLMData::Content {

struct FilterParamsList : ContainerList<Parameter>
{
    QLM_CONTENT_META
};

struct CompInstanceParamsList : ContainerList<Parameter>
{
    QLM_CONTENT_META
};

// An atomic filter node, named by its filter description's identifier.
struct CompFilter : ContainerStruct
{
    QLM_CONTENT_STRUCT(CompFilter)
    using FilterMeta_ = MetaTag<"filter">;
    using ParamsArraysMeta_ = MetaTag<"paramsArrays", true>;
    using FxMapsMeta_ = MetaTag<"paramsGraphs", true>;

    StringMember<FilterMeta_> filter;
    FilterParamsList parameters;
    MetaBinder<ContainerList<ParamsArray>, ParamsArraysMeta_> paramsArrays;
    MetaBinder<ContainerList<FxMapGraph>, FxMapsMeta_> paramsGraphs;
};

// Ties one output of an instance node to an output of the instantiated graph.
struct OutputBridging : ContainerStruct
{
    QLM_CONTENT_STRUCT(OutputBridging)
    using UidMeta = MetaTag<"uid">;
    using IdentifierMeta = MetaTag<"identifier">;

    UidMember<UidMeta> uid;
    StringMember<IdentifierMeta> identifier;
};

struct OutputBridgings : ContainerList<OutputBridging>
{
    QLM_CONTENT_META
};

// An instance of another graph, designated by its package URL.
struct CompInstance : ContainerStruct
{
    QLM_CONTENT_STRUCT(CompInstance)
    using PathMeta_ = MetaTag<"path">;

    StringMember<PathMeta_> path;
    CompInstanceParamsList parameters;
    OutputBridgings outputBridgings;
};

// The node standing for a graph input.
struct CompInputBridge : ContainerStruct
{
    QLM_CONTENT_STRUCT(CompInputBridge)
    using EntryMeta_ = MetaTag<"entry">;

    UnsignedMember<EntryMeta_> entry;
    FilterParamsList parameters;
};

// The node feeding a graph output.
struct CompOutputBridge : ContainerStruct
{
    QLM_CONTENT_STRUCT(CompOutputBridge)
    using OutputMeta_ = MetaTag<"output">;

    UnsignedMember<OutputMeta_> output;
};

// What a compositing node is.
struct CompImplementation : ContainerUnion<CompFilter, CompInstance, CompInputBridge, CompOutputBridge>
{
    QLM_CONTENT_META
};

struct CompOutput : ContainerStruct
{
    QLM_CONTENT_STRUCT(CompOutput)
    using UidMeta_ = MetaTag<"uid">;
    using CompTypeMeta_ = MetaTag<"comptype", true>;

    UidMember<UidMeta_> uid;
    UnsignedMember<CompTypeMeta_> comptype;
};

struct CompNodeOutputList : ContainerList<CompOutput>
{
    QLM_CONTENT_META
};

// The value type of one node input, by identifier.
struct CompInputValue : ContainerStruct
{
    QLM_CONTENT_STRUCT(CompInputValue)
    using IdentifierMeta_ = MetaTag<"identifier">;
    using TypeMeta_ = MetaTag<"type">;

    StringMember<IdentifierMeta_> identifier;
    UnsignedMember<TypeMeta_> type;
};

struct Routing : ContainerStruct
{
    QLM_CONTENT_STRUCT(Routing)
    using InputMeta = MetaTag<"input">;
    using OutputMeta = MetaTag<"output">;

    StringMember<InputMeta> input;
    UnsignedMember<OutputMeta> output;
};

struct RoutingList : ContainerList<Routing>
{
    QLM_CONTENT_META
};

struct CompNode : Node
{
    QLM_CONTENT_STRUCT(CompNode)
    using InputValuesMeta = MetaTag<"inputValues", true>;
    using OptionsMeta = MetaTag<"options", true>;

    CompNodeOutputList compOutputs;
    GUIConnectionList guiConnections;
    RoutingList internalRouting;
    CompImplementation compImplementation;
    MetaBinder<ContainerList<CompInputValue>, InputValuesMeta> inputValues;
    MetaBinder<Options, OptionsMeta> options;
};

struct CompNodes : ContainerList<CompNode>
{
    QLM_CONTENT_META
};

} // namespace Zelk::QLMData::Content
