#pragma once
// Walks from a structure up its owner links to the graph, parameter, node or FX-map record holding it.

#include "cooker/structures/IntermStruct.h"

namespace Zelk::Cooker::Detail {

// Walks the owner links of a structure (a parameter to its holder, a function graph to its
// parameter or function, a function node to its graph, a compositing node to its graph, an
// FX-map node or data record to its compositing node) up to the first structure of the
// wanted class; a structure of that class returns itself. Null when the walk meets null or
// a structure without an owner link.
GraphStruct* findOwnerGraph(const IntermStruct* structure);
ParamStruct* findOwnerParam(const IntermStruct* structure);
CompNodeStruct* findOwnerCompNode(const IntermStruct* structure);
FxMapDatasStruct* findOwnerFxMapData(const IntermStruct* structure);

} // namespace Zelk::Cooker::Detail
