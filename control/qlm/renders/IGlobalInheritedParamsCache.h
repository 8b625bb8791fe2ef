#pragma once
// The interface of the per-node cache of inherited parameter values, dropped on invalidation.

#include "data/object/SecuredObject.h"

namespace Zelk::QLMData::Content {
struct CompNode;
}

namespace Zelk::QLMDataControl {

class InvalidationContext;

// Values of inherited parameters cached per node, dropped when a node is invalidated.
class IGlobalInheritedParamsCache
{
public:
    virtual void invalidateInheritedParams(const Data::DataPointerBox<QLMData::Content::CompNode>& node,
                                           const InvalidationContext& context) = 0;

protected:
    ~IGlobalInheritedParamsCache() = default;
};

} // namespace Zelk::QLMDataControl
