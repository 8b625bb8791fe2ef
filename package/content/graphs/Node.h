#pragma once
// The base of graph nodes and the connections into their inputs.

#include "package/content/GuiObject.h"

namespace Zelk::QLMData::Content {

// A link into one input of the node that holds it.
struct Connection : ContainerStruct
{
    QLM_CONTENT_STRUCT(Connection)
    using EntryMeta = MetaTag<"identifier">;
    using ConnRefMeta = MetaTag<"connRef", true>;
    using ConnRefOutputMeta = MetaTag<"connRefOutput", true>;
    using DisplayTypeMeta = MetaTag<"displayType", true>;

    StringMember<EntryMeta> identifier;
    UidMember<ConnRefMeta> connRef;
    UidMember<ConnRefOutputMeta> connRefOutput;
    UnsignedMember<DisplayTypeMeta> displayType;
};

struct ConnectionList : ContainerList<Connection>
{
    QLM_CONTENT_META
};

struct GUIConnectionList : ContainerList<Connection>
{
    QLM_CONTENT_META
};

// Base of compositing, function and FX-map nodes. Subclasses visit uid, userId,
// connections and layout first, their own members next and disabled last.
struct Node : ContainerStruct
{
    using UidMeta = MetaTag<"uid">;
    using UserIdMeta = MetaTag<"userId", true>;
    using DisabledMeta = MetaTag<"disabled", true>;

    UidMember<UidMeta> uid;
    StringMember<UserIdMeta> userId;
    // A number, unlike the boolean flags of inputs and outputs.
    UnsignedMember<DisabledMeta> disabled;
    ConnectionList connections;
    GUILayout layout;

protected:
    template <class... Members>
    bool visitNodeMembers(const ChildVisitor& visitor, const Members&... members) const
    {
        return visitMembers(visitor, uid, userId, connections, layout, members..., disabled);
    }
};

} // namespace Zelk::QLMData::Content
