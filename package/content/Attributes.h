#pragma once
// The descriptive attributes of graphs, functions, inputs, outputs and resources, and stored icons.

#include "package/content/ContentMeta.h"

namespace Zelk::QLMData::Content {

// An image stored in the package: Base64 text of the compressed image bytes.
struct Icon : ContainerStruct
{
    QLM_CONTENT_STRUCT(Icon)
    using datalengthMeta_ = MetaTag<"datalength">;
    using formatMeta_ = MetaTag<"format", true>;
    using strdataMeta_ = MetaTag<"strdata">;

    UnsignedMember<datalengthMeta_> datalength;
    StringMember<formatMeta_> format;
    StringMember<strdataMeta_> strdata;
};

// Descriptive block of graphs, functions, inputs, outputs and resources; every member is
// optional.
struct Attributes : ContainerStruct
{
    QLM_CONTENT_STRUCT(Attributes)
    using categoryMeta_ = MetaTag<"category", true>;
    using labelMeta_ = MetaTag<"label", true>;
    using authorMeta_ = MetaTag<"author", true>;
    using authorURLMeta_ = MetaTag<"authorURL", true>;
    using tagsMeta_ = MetaTag<"tags", true>;
    using descriptionMeta_ = MetaTag<"description", true>;
    using usertagsMeta_ = MetaTag<"usertags", true>;
    using iconMeta_ = MetaTag<"icon", true>;
    using hideInLibrary_ = MetaTag<"hideInLibrary", true>;
    using physicalSizeMeta_ = MetaTag<"physicalSize", true>;

    StringMember<categoryMeta_> category;
    StringMember<labelMeta_> label;
    StringMember<authorMeta_> author;
    StringMember<authorURLMeta_> authorURL;
    StringMember<tagsMeta_> tags;
    StringMember<descriptionMeta_> description;
    StringMember<usertagsMeta_> usertags;
    MetaBinder<Icon, iconMeta_> icon;
    BoolMember<hideInLibrary_> hideInLibrary;
    MetaBinder<Attribute<Vec<float, 3>>, physicalSizeMeta_> physicalSize;
};

} // namespace Zelk::QLMData::Content
