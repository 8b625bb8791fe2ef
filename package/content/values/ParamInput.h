#pragma once
// The inputs and outputs of graphs and functions, with their usages and default widgets.

#include "package/content/Attributes.h"
#include "package/content/values/Parameter.h"
#include "package/content/Tree.h"

namespace Zelk::QLMData::Content {

// One usage (channel semantics) of a graph input or output.
struct Usage : ContainerStruct
{
    QLM_CONTENT_STRUCT(Usage)
    using ComponentMeta_ = MetaTag<"components">;
    using NameMeta_ = MetaTag<"name">;
    using ColorSpaceMeta_ = MetaTag<"colorspace", true>;

    StringMember<ComponentMeta_> components;
    StringMember<NameMeta_> name;
    StringMember<ColorSpaceMeta_> colorspace;
};

using UsageList = ContainerList<Usage>;

// The editor widget of an input, with its settings.
struct DefaultWidget : ContainerStruct
{
    QLM_CONTENT_STRUCT(DefaultWidget)
    using NameMeta_ = MetaTag<"name">;

    StringMember<NameMeta_> name;
    Options options;
};

// A typed input of a graph or a function.
struct ParamInput : ContainerStruct
{
    QLM_CONTENT_STRUCT(ParamInput)
    using IdentifierMeta_ = MetaTag<"identifier">;
    using UidMeta_ = MetaTag<"uid">;
    using AttributesMeta_ = MetaTag<"attributes", true>;
    using UsagesMeta_ = MetaTag<"usages", true>;
    using DisabledMeta_ = MetaTag<"disabled", true>;
    using IsConnectableMeta_ = MetaTag<"isConnectable", true>;
    using TypeMeta_ = MetaTag<"type">;
    using GroupMeta_ = MetaTag<"group", true>;
    using VisibleIfMeta_ = MetaTag<"visibleIf", true>;
    using MetadataMeta = MetaTag<"metadata", true>;

    StringMember<IdentifierMeta_> identifier;
    UidMember<UidMeta_> uid;
    MetaBinder<Attributes, AttributesMeta_> attributes;
    MetaBinder<UsageList, UsagesMeta_> usages;
    BoolMember<DisabledMeta_> disabled;
    BoolMember<IsConnectableMeta_> isConnectable;
    // A type code or a mask of type codes.
    UnsignedMember<TypeMeta_> type;
    DefaultValue defaultValue;
    SpotColorInfo spotColorInfo;
    DefaultWidget defaultWidget;
    StringMember<GroupMeta_> group;
    StringMember<VisibleIfMeta_> visibleIf;
    MetaBinder<Tree, MetadataMeta> metadata;
};

} // namespace Zelk::QLMData::Content
