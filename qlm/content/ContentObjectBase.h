#pragma once

#include "qlm/content/ContentMeta.h"

namespace Zelk::QLMData::Content {

// Base of every element of a package folder: groups, graphs, functions, resources and
// elements that data factories add (MDL graphs).
struct ContentObjectBase : ContainerStruct
{
    using IdentifierMeta = MetaTag<"identifier">;
    using UidMeta = MetaTag<"uid">;

    StringMember<IdentifierMeta> identifier;
    UnsignedMember<UidMeta> uid;
};

} // namespace Zelk::QLMData::Content
