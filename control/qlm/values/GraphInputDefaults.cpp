/*
 * Chooses the value a graph input starts with and the image input that counts as a graph's primary
 * one. Both decisions read the input's type as a set of bits.
 */
#include "control/qlm/values/GraphInputDefaults.h"

#include "data/attribute/Vec.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/GraphInputDefaultValue.h"

#include <string>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

// Either of the two lowest bits makes an image: 0x2 does, 0x4 does not.
bool isImageType(unsigned int type)
{
    return (type & 3u) != 0;
}

} // namespace

// A default defined on the input wins over the one derived from its type.
boost::any makeParamInputDefaultValue(const ParamInput& input)
{
    if (input.defaultValue.isDefined())
        return QLMData::paramInputDefaultValueToAny(input);
    return makeDefaultValueForType(input.type.value());
}

// The first matching test decides, so their order matters: 0x101 gives four zeros, not a single
// 1.0f. A type with none of the tested bits gives an empty any.
boost::any makeDefaultValueForType(unsigned int type)
{
    if (type & 0xC000u)
        return std::string();
    if (type & 0x1u)
        return Data::Vec<float, 4>{{0.0f, 0.0f, 0.0f, 0.0f}};
    if (type & 0x2u)
        return Data::Vec<float, 1>{{0.0f}};
    if (type & 0x100u)
        return Data::Vec<float, 1>{{1.0f}};
    if (type & 0x200u)
        return Data::Vec<float, 2>{{1.0f, 1.0f}};
    if (type & 0x400u)
        return Data::Vec<float, 3>{{1.0f, 1.0f, 1.0f}};
    if (type & 0x800u)
        return Data::Vec<float, 4>{{1.0f, 1.0f, 1.0f, 1.0f}};
    if (type & 0x10u)
        return Data::Vec<int, 1>{{1}};
    if (type & 0x20u)
        return Data::Vec<int, 2>{{1, 1}};
    if (type & 0x40u)
        return Data::Vec<int, 3>{{1, 1, 1}};
    if (type & 0x80u)
        return Data::Vec<int, 4>{{1, 1, 1, 1}};
    if (type & 0x4u)
        return false;
    return {};
}

// The stored uid counts only while it names an image input. Otherwise the first image input in
// list order is taken, and 0 means there is none.
unsigned int getGraphPrimaryInputUid(const Graph& graph)
{
    if (const unsigned int stored = graph.primaryInput.value(); stored && isImageInput(graph.paraminputs, stored))
        return stored;
    for (const Data::BaseObject* child : graph.paraminputs)
        if (const auto* input = static_cast<const ParamInput*>(child); isImageType(input->type.value()))
            return input->uid.value();
    return 0;
}

bool isImageInput(const Data::ContainerList<ParamInput>& inputs, unsigned int uid)
{
    for (const Data::BaseObject* child : inputs)
        if (const auto* input = static_cast<const ParamInput*>(child); input->uid.value() == uid)
            return isImageType(input->type.value());
    return false;
}

} // namespace Zelk::QLMDataControl
