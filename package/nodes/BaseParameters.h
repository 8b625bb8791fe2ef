#pragma once
// The parameter sets every filter node starts with: the base set and the graph-input set.

#include "package/content/descriptions/DescFilter.h"

#include <memory>

namespace Zelk::QLMData::Desc {

// The largest log2 of an output side a graph renders (8192 pixels): the largest "outputsize"
// a package may set, and the cook's bound for a size it computes.
constexpr int LargestOutputSizeLog2 = 13;

// A new "Base Parameters" set: the six parameters every filter node has.
std::shared_ptr<ParametersSet> makeBaseParametersSet();
// A new "Input specific parameters" set: what a graph-input node has beyond the base set.
std::shared_ptr<ParametersSet> makeInputParametersSet();
// Appends a new base set to filter; every filter description starts with it.
void addBaseParameters(const std::shared_ptr<Filter>& filter);

} // namespace Zelk::QLMData::Desc
