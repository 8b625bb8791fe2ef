#pragma once

// The controller of a node from the node itself: its graph's controller (built with the
// listener that owns it when the graph has none yet), then the node of that uid. Null for an
// empty box and for a node outside the live data tree.

#include "data/object/BaseObject.h"

namespace Zelk::QLMData::Content {
struct CompNode;
struct FuncNode;
struct FxMapNode;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

class NodeController;

NodeController* nodeControllerOf(const Data::DataPointerBox<QLMData::Content::CompNode>& node);
NodeController* nodeControllerOf(const Data::DataPointerBox<QLMData::Content::FuncNode>& node);
NodeController* nodeControllerOf(const Data::DataPointerBox<QLMData::Content::FxMapNode>& node);

} // namespace Zelk::QLMDataControl
