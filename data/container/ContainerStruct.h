#pragma once
// The base of data structs: a fixed set of members in XML order.

#include "data/object/BaseObject.h"

namespace Zelk::Data {

// A fixed set of members, declared in XML order. A concrete struct overrides forEachChild
// (members in declaration order, see visitMembers) and meta, and calls constructor() at
// the end of its own constructor.
class ContainerStruct : public BaseObject
{
public:
    // Defined when any member is.
    bool isDefined() const override;
    ObjectShape shape() const final { return ObjectShape::Struct; }

protected:
    // Adopts every member.
    void constructor();

    template <class... Members>
    static bool visitMembers(const ChildVisitor& function, const Members&... members)
    {
        return (function(const_cast<Members*>(&members)) || ...);
    }
};

} // namespace Zelk::Data
