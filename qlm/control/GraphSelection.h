#pragma once

#include "data/object/SecuredObject.h"

#include <cstddef>
#include <vector>

namespace Zelk::QLMData::Content {
struct CompNode;
struct Graph;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// What a graph render is made for: a graph and the nodes whose outputs are wanted. Equal
// when the same objects stand in the same places (an empty handle counts as null).
struct GraphSelection
{
    Data::DataPointerBox<QLMData::Content::Graph> graph;
    std::vector<Data::DataPointerBox<QLMData::Content::CompNode>> nodes;

    bool operator==(const GraphSelection& other) const;
    // The graph and every node handle are set and still in the data tree.
    bool isAlive() const;
};

struct GraphSelectionHash
{
    std::size_t operator()(const GraphSelection& selection) const;
};

} // namespace Zelk::QLMDataControl

template <>
struct std::hash<Zelk::QLMDataControl::GraphSelection> : Zelk::QLMDataControl::GraphSelectionHash
{
};
