#pragma once
// The lowest assembly format version that a graph's inputs and filter settings need.

#include <cstdint>

namespace Zelk::Cooker::Detail {

class ParameterEvaluator;
struct GraphStruct;

// The lowest assembly format version (2 to 9) that the graph's inputs and filter settings
// need, before any record is written; the record writers only raise it afterwards.
uint32_t computeAssemblyVersion(GraphStruct& graph, ParameterEvaluator& parameters);

} // namespace Zelk::Cooker::Detail
