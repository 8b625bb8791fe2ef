#pragma once
// Lists of named option texts.

#include "package/content/ContentMeta.h"

namespace Zelk::QLMData::Content {

// A name and value text.
struct Option : ContainerStruct
{
    QLM_CONTENT_STRUCT(Option)
    using nameMeta_ = MetaTag<"name">;
    using valueMeta_ = MetaTag<"value">;

    StringMember<nameMeta_> name;
    StringMember<valueMeta_> value;
};

// Ordered name and value texts: feature versions and the options of graphs, nodes,
// GUI objects, resources and widgets.
struct Options : ContainerList<Option>
{
    QLM_CONTENT_META
};

} // namespace Zelk::QLMData::Content
