#pragma once
// One logical change travelling through the node controllers: its ordering id and its cause.

#include "data/object/SecuredObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zelk::Data {
class BaseObject;
struct NodeInstancePath;
} // namespace Zelk::Data
namespace Zelk::QLMData::Content {
struct CompNode;
struct Graph;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

struct GraphSelection;

// One logical change travelling through the node controllers: an id that orders changes
// (the running modification's id, else a fresh one) and the object whose change caused it.
// A profiled context times itself through a registered profiler.
class InvalidationContext
{
public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

    InvalidationContext();
    explicit InvalidationContext(const ObjectBox& changed);
    template <class T>
    explicit InvalidationContext(const Data::DataPointerBox<T>& changed)
        : InvalidationContext(ObjectBox(changed.get()))
    {
    }
    InvalidationContext(std::uint64_t id, bool profiled, const ObjectBox& changed);
    InvalidationContext(const InvalidationContext& other);
    InvalidationContext& operator=(const InvalidationContext&) = delete;
    ~InvalidationContext();

    // Same id, another cause, not profiled.
    InvalidationContext withChangedObject(const ObjectBox& changed) const;
    ObjectBox getChangedObject() const { return changed; }
    std::string getProfileLabel() const;

    bool concerns(const GraphSelection& selection) const;
    bool concerns(const Data::DataPointerBox<QLMData::Content::Graph>& graph,
                  const std::vector<Data::DataPointerBox<QLMData::Content::CompNode>>& nodes) const;
    // Whether the change concerns an object seen through an instance path: a changed graph
    // when it holds the path's top object (the first instance node, else the object), a
    // changed compositing node when the path passes through it.
    bool concerns(const Data::NodeInstancePath& instance) const;
    bool concernsInstance(const Data::BaseObject* object, const std::vector<ObjectBox>& path) const;

    std::uint64_t id = 0;
    ObjectBox changed;
    bool inContextEdition = false;
    bool profiled = false;
};

} // namespace Zelk::QLMDataControl
