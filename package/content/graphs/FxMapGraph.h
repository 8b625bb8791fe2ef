#pragma once
// FX-map graphs: their nodes and the parameters the nodes refer to.

#include "package/content/values/Parameter.h"

namespace Zelk::QLMData::Content {

// Parameters of FX-map nodes, referred to by the nodes' "data" uid.
struct FxMapData : ContainerStruct
{
    QLM_CONTENT_STRUCT(FxMapData)
    using IdentifierMeta_ = MetaTag<"identifier", true>;
    using UidMeta_ = MetaTag<"uid">;
    using TypeMeta_ = MetaTag<"type">;
    using ParametersMeta_ = MetaTag<"parameters", true>;

    StringMember<IdentifierMeta_> identifier;
    UidMember<UidMeta_> uid;
    StringMember<TypeMeta_> type;
    MetaBinder<ParameterList, ParametersMeta_> parameters;
};

struct FxMapNode : Node
{
    QLM_CONTENT_STRUCT(FxMapNode)
    using TypeMeta = MetaTag<"type">;
    using DataMeta = MetaTag<"data">;

    StringMember<TypeMeta> type;
    UnsignedMember<DataMeta> data;
};

// An FX-map graph of a filter node; its data records come before its nodes.
struct FxMapGraph : ContainerStruct
{
    QLM_CONTENT_STRUCT(FxMapGraph)
    using NameMeta_ = MetaTag<"name">;
    using UidMeta_ = MetaTag<"uid">;
    using RootNodeMeta_ = MetaTag<"rootnode", true>;
    using FxMapDatasMeta_ = MetaTag<"paramsGraphDatas">;
    using FxMapNodesMeta_ = MetaTag<"paramsGraphNodes">;
    using GUIObjectsMeta_ = MetaTag<"GUIObjects", true>;

    StringMember<NameMeta_> name;
    UidMember<UidMeta_> uid;
    UnsignedMember<RootNodeMeta_> rootnode;
    MetaBinder<ContainerList<FxMapData>, FxMapDatasMeta_> paramsGraphDatas;
    MetaBinder<ContainerList<FxMapNode>, FxMapNodesMeta_> paramsGraphNodes;
    MetaBinder<GUIObjectList, GUIObjectsMeta_> GUIObjects;
};

} // namespace Zelk::QLMData::Content
