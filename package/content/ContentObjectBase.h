#pragma once
// The base of every element of a package folder, with its identifier and uid.

#include "package/content/ContentMeta.h"

namespace Zelk::QLMData::Content {

// The identifier of a folder element: a change marks the enclosing list changed, so that
// the list's name index is rebuilt before its next lookup.
class ElementIdentifier : public Attribute<std::string>
{
protected:
    void valueChanged() override;
};

// Base of every element of a package folder: groups, graphs, functions, resources and
// elements that data factories add (MDL graphs).
struct ContentObjectBase : ContainerStruct
{
    using IdentifierMeta = MetaTag<"identifier">;
    using UidMeta = MetaTag<"uid">;

    MetaBinder<ElementIdentifier, IdentifierMeta> identifier;
    UidMember<UidMeta> uid;
};

} // namespace Zelk::QLMData::Content
