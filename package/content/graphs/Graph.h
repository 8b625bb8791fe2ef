#pragma once
// Compositing graphs: the root and its outputs, inputs, outputs, parameters and their overrides.

#include "package/content/graphs/CompNode.h"
#include "package/content/ContentObjectBase.h"
#include "package/content/values/ParamInput.h"
#include "package/content/values/Preset.h"

namespace Zelk::QLMData::Content {

// The graph's own default of one common parameter.
struct CommonParameterOverride : ContainerStruct
{
    QLM_CONTENT_STRUCT(CommonParameterOverride)
    using IdentifierMeta = MetaTag<"identifier">;
    using DefaultRelativeToMeta = MetaTag<"defaultRelativeTo", true>;

    StringMember<IdentifierMeta> identifier;
    MetaBinder<AttributeWithDefault<unsigned int, -1>, DefaultRelativeToMeta> defaultRelativeTo;
    DefaultValue defaultValue;
};

struct CommonParameterOverrideList : ContainerList<CommonParameterOverride>
{
    QLM_CONTENT_META
};

struct GraphInputsList : ContainerList<ParamInput>
{
    QLM_CONTENT_META
};

struct GraphOutput : ContainerStruct
{
    QLM_CONTENT_STRUCT(GraphOutput)
    using IdentifierMeta_ = MetaTag<"identifier">;
    using UidMeta_ = MetaTag<"uid">;
    using AttributesMeta_ = MetaTag<"attributes", true>;
    using UsagesMeta_ = MetaTag<"usages", true>;
    using ChannelsMeta_ = MetaTag<"channels", true>;
    using DisabledMeta_ = MetaTag<"disabled", true>;
    using GroupMeta_ = MetaTag<"group", true>;
    using VisibleIfMeta_ = MetaTag<"visibleIf", true>;
    using MetadataMeta = MetaTag<"metadata", true>;

    StringMember<IdentifierMeta_> identifier;
    UidMember<UidMeta_> uid;
    MetaBinder<Attributes, AttributesMeta_> attributes;
    MetaBinder<UsageList, UsagesMeta_> usages;
    // A type code: 1 colour (the default, not written), 2 greyscale.
    MetaBinder<AttributeWithDefault<unsigned int, 1>, ChannelsMeta_> channels;
    BoolMember<DisabledMeta_> disabled;
    StringMember<GroupMeta_> group;
    StringMember<VisibleIfMeta_> visibleIf;
    MetaBinder<Tree, MetadataMeta> metadata;
};

struct GraphOutputsList : ContainerList<GraphOutput>
{
    QLM_CONTENT_META
};

struct GraphParametersList : ContainerList<Parameter>
{
    QLM_CONTENT_META
};

// One graph output to compute, named by the output's uid.
struct RootOutput : ContainerStruct
{
    QLM_CONTENT_STRUCT(RootOutput)
    using UidMeta_ = MetaTag<"output">;
    using FormatMeta_ = MetaTag<"format">;
    using MipmapsMeta_ = MetaTag<"mipmaps", true>;
    using UserTagMeta_ = MetaTag<"usertag">;
    using DisabledMeta_ = MetaTag<"disabled", true>;

    UidMember<UidMeta_> output;
    UnsignedMember<FormatMeta_> format;
    UnsignedMember<MipmapsMeta_> mipmaps;
    StringMember<UserTagMeta_> usertag;
    BoolMember<DisabledMeta_> disabled;
};

struct RootOutputList : ContainerList<RootOutput>
{
    QLM_CONTENT_META
};

struct Root : ContainerStruct
{
    QLM_CONTENT_STRUCT(Root)
    using DisabledMeta_ = MetaTag<"disabled", true>;

    BoolMember<DisabledMeta_> disabled;
    RootOutputList rootOutputs;
};

// A compositing graph.
struct Graph : ContentObjectBase
{
    QLM_CONTENT_STRUCT(Graph)
    using GraphTypeMeta_ = MetaTag<"graphtype", true>;
    using AttributesMeta_ = MetaTag<"attributes", true>;
    using primaryInputMeta_ = MetaTag<"primaryInput", true>;
    using GUIObjectsMeta_ = MetaTag<"GUIObjects", true>;
    using OptionsMeta_ = MetaTag<"options", true>;
    using MetadataMeta = MetaTag<"metadata", true>;

    StringMember<GraphTypeMeta_> graphtype;
    MetaBinder<Attributes, AttributesMeta_> attributes;
    CommonParameterOverrideList baseParameterOverrides;
    GraphInputsList paraminputs;
    UnsignedMember<primaryInputMeta_> primaryInput;
    GraphOutputsList graphOutputs;
    CompNodes compNodes;
    GraphParametersList baseParameters;
    MetaBinder<GUIObjectList, GUIObjectsMeta_> GUIObjects;
    MetaBinder<Options, OptionsMeta_> options;
    Root root;
    GraphPresetsList qlmpresets;
    MetaBinder<Tree, MetadataMeta> metadata;
};

} // namespace Zelk::QLMData::Content
