#pragma once

// Defaults of graph inputs and the one rule that picks a graph's primary input.

#include "data/container/ContainerList.h"

#include <boost/any.hpp>

namespace Zelk::QLMData::Content {
struct Graph;
struct ParamInput;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// The input's stored default, else the default of its type.
boost::any makeParamInputDefaultValue(const QLMData::Content::ParamInput& input);
// Strings empty, images zero, numbers one in every component, booleans false; empty for a
// type without value (none, FX-map parameter, void, template).
boost::any makeDefaultValueForType(unsigned int typeFlags);
// The input the graph's "primaryInput" names when that is an image input (colour or
// greyscale), else the first image input in list order; 0 when the graph has none.
unsigned int getGraphPrimaryInputUid(const QLMData::Content::Graph& graph);
// Whether the first input with the uid is an image input; false when none has it.
bool isImageInput(const Data::ContainerList<QLMData::Content::ParamInput>& inputs, unsigned int uid);

} // namespace Zelk::QLMDataControl
