#pragma once
// Placements in the graph view and its comments, frames and navigation pins.

#include "package/content/Options.h"

namespace Zelk::QLMData::Content {

// Placement of a node or GUI object in the graph view; not written while all default.
struct GUILayout : ContainerStruct
{
    QLM_CONTENT_STRUCT(GUILayout)
    using gposMeta_ = MetaTag<"gpos", true>;
    using dockedMeta_ = MetaTag<"docked", true>;
    using dockDistanceMeta_ = MetaTag<"dockDistance", true>;
    using sizeMeta_ = MetaTag<"size", true>;

    // x, y and the depth (stacking order).
    MetaBinder<Attribute<Vec<float, 3>>, gposMeta_> gpos;
    BoolMember<dockedMeta_> docked;
    MetaBinder<Attribute<Vec<float, 2>>, dockDistanceMeta_> dockDistance;
    MetaBinder<Attribute<Vec<float, 2>>, sizeMeta_> size;
};

// A comment, frame ("COMMENT") or navigation pin ("PIN") of a graph view.
struct GUIObject : ContainerStruct
{
    QLM_CONTENT_STRUCT(GUIObject)
    using typeMeta_ = MetaTag<"type">;
    using optionsMeta_ = MetaTag<"options", true>;
    using dependencyMeta_ = MetaTag<"GUIDependency", true>;
    using GUINameMeta_ = MetaTag<"GUIName">;
    using UidMeta_ = MetaTag<"uid">;
    using titleMeta_ = MetaTag<"title", true>;
    using frameColorMeta_ = MetaTag<"frameColor", true>;
    using isTitleVisibleMeta_ = MetaTag<"isTitleVisible", true>;
    using isFrameVisibleMeta_ = MetaTag<"isFrameVisible", true>;
    using descriptionMarkupTypeMeta_ = MetaTag<"descriptionMarkupType", true>;

    StringMember<typeMeta_> type;
    MetaBinder<Options, optionsMeta_> options;
    StringMember<dependencyMeta_> dependency;
    GUILayout layout;
    StringMember<GUINameMeta_> GUIName;
    UidMember<UidMeta_> uid;
    StringMember<titleMeta_> title;
    MetaBinder<Attribute<Vec<float, 4>>, frameColorMeta_> frameColor;
    MetaBinder<AttributeWithDefault<bool, 0>, isTitleVisibleMeta_> isTitleVisible;
    MetaBinder<AttributeWithDefault<bool, 0>, isFrameVisibleMeta_> isFrameVisible;
    StringMember<descriptionMarkupTypeMeta_> descriptionMarkupType;
};

using GUIObjectList = ContainerList<GUIObject>;

} // namespace Zelk::QLMData::Content
