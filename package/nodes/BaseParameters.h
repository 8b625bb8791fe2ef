#pragma once
// The parameter sets every filter node starts with: the base set and the graph-input set.

#include "package/content/descriptions/DescFilter.h"

#include <memory>

namespace Zelk::QLMData::Desc {

// A new "Base Parameters" set: the six parameters every filter node has.
std::shared_ptr<ParametersSet> makeBaseParametersSet();
// A new "Input specific parameters" set: what a graph-input node has beyond the base set.
std::shared_ptr<ParametersSet> makeInputParametersSet();
// Appends a new base set to filter; every filter description starts with it.
void addBaseParameters(const std::shared_ptr<Filter>& filter);

} // namespace Zelk::QLMData::Desc
