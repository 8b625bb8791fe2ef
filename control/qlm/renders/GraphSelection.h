#pragma once
// What a graph render is made for: graph, instance nodes leading to it and target; the render key.

#include "data/object/BaseObject.h"

#include <cstddef>
#include <vector>

namespace Zelk::QLMData::Content {
struct CompNode;
struct Graph;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// What a graph render is made for: a graph, the graph-instance nodes through which it is
// reached (outermost first) and an optional target object. Equal when the same objects
// stand in the same places (an empty handle counts as null); the key of the graph render
// manager's renders.
struct GraphSelection
{
    GraphSelection() = default;
    GraphSelection(Data::DataPointerBox<QLMData::Content::Graph> graph,
                   std::vector<Data::DataPointerBox<QLMData::Content::CompNode>> nodes,
                   Data::DataPointerBox<Data::BaseObject> target = {});

    bool operator==(const GraphSelection& other) const;
    // The graph and every instance node are set and still in the data tree; the target is
    // not looked at.
    bool isAlive() const;
    // Where the selection starts: the outermost instance node, else the graph.
    Data::DataPointerBox<Data::BaseObject> outermostObject() const;

    Data::DataPointerBox<QLMData::Content::Graph> graph;
    // The instance path.
    std::vector<Data::DataPointerBox<QLMData::Content::CompNode>> nodes;
    Data::DataPointerBox<Data::BaseObject> target;
};

// Hash of three object identities: the first object, the objects of a path in order, the
// last object. Selections and node locators hash alike.
std::size_t hashObjectPath(const void* first, const std::vector<const void*>& path, const void* last);

struct GraphSelectionHash
{
    std::size_t operator()(const GraphSelection& selection) const;
};

} // namespace Zelk::QLMDataControl

template <>
struct std::hash<Zelk::QLMDataControl::GraphSelection> : Zelk::QLMDataControl::GraphSelectionHash
{
};
