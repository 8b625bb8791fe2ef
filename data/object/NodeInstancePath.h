#pragma once
// Names one node as seen through nested graph instances, by safe handles.

#include "data/object/BaseObject.h"

#include <utility>
#include <vector>

namespace Zelk::Data {

// Names one node as seen through nested graph instances: the node itself, the
// graph-instance nodes that lead to it (outermost first) and a second node that some
// callers need (empty otherwise). Every part is a safe handle, so a path whose objects are
// gone reads as empty instead of dangling.
struct NodeInstancePath
{
    using Box = DataPointerBox<BaseObject>;

    NodeInstancePath() = default;
    explicit NodeInstancePath(BaseObject* node, std::vector<Box> instancePath = {}, BaseObject* second = nullptr)
        : node(node)
        , instancePath(std::move(instancePath))
        , second(second)
    {
    }

    friend bool operator==(const NodeInstancePath& a, const NodeInstancePath& b)
    {
        return a.node == b.node && a.instancePath == b.instancePath && a.second == b.second;
    }

    Box node;
    std::vector<Box> instancePath;
    Box second;
};

} // namespace Zelk::Data
