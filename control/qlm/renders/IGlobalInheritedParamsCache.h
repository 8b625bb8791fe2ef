#pragma once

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
