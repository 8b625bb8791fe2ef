#pragma once
// Sets a Float4 parameter on a node that the cooker adjusts itself.

#include "data/attribute/Vec.h"

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct ParamStruct;

// Sets a Float4 parameter of a node the cooker adjusts itself (relativeTo 0), creating it
// when the node has none. identifier must outlive the node (a literal).
ParamStruct& setNodeParameter(CompNodeStruct& node, const char* identifier, const Data::Vec<float, 4>& value);

} // namespace Zelk::Cooker::Detail
