#pragma once
// Presets of a graph: the value each gives the graph's inputs.

#include "package/content/values/Parameter.h"

namespace Zelk::QLMData::Content {

// The value that a preset gives one graph input (uid before identifier).
struct PresetInput : ContainerStruct
{
    QLM_CONTENT_STRUCT(PresetInput)
    using UidMeta_ = MetaTag<"uid">;
    using IdentifierMeta_ = MetaTag<"identifier">;
    using TypeMeta_ = MetaTag<"type">;

    UidMember<UidMeta_> uid;
    StringMember<IdentifierMeta_> identifier;
    ParamValue paramValue;
    SpotColorInfo spotColorInfo;
    UnsignedMember<TypeMeta_> type;
};

struct PresetInputList : ContainerList<PresetInput>
{
    QLM_CONTENT_META
};

// A named set of graph input values.
struct Preset : ContainerStruct
{
    QLM_CONTENT_STRUCT(Preset)
    using PresetLabelMeta_ = MetaTag<"label">;
    using UserTagsMeta_ = MetaTag<"usertags", true>;

    StringMember<PresetLabelMeta_> label;
    PresetInputList presetinputs;
    StringMember<UserTagsMeta_> usertags;
};

struct GraphPresetsList : ContainerList<Preset>
{
    QLM_CONTENT_META
};

} // namespace Zelk::QLMData::Content
