#pragma once

#include "qlm/content/FuncGraph.h"

namespace Zelk::QLMDataControl {

// The type of the single output ("unique_filter_output") of a function node. Until the
// function-node controllers exist, the output carries the type stored on the node.
inline unsigned int getFuncNodeOutputType(const QLMData::Content::FuncNode& node)
{
    return node.type.value();
}

} // namespace Zelk::QLMDataControl
