#include "cooker/structures/ParametersBaseStruct.h"

namespace Zelk::Cooker::Detail {

ParametersBaseStruct::ParametersBaseStruct(const ParametersBaseStruct& other)
    : IntermStruct(other)
    , variables(other.variables)
{
    parameters.reserve(other.parameters.size());
    parameters.insert(boost::container::ordered_unique_range, other.parameters.begin(), other.parameters.end());
}

ParametersBaseStruct::ParametersBaseStruct(ParametersBaseStruct&& other) noexcept
    : IntermStruct(std::move(other))
    , parameters(std::move(other.parameters))
{
    other.parameters.clear();
    other.parameters.shrink_to_fit();
    variables.entries.swap(other.variables.entries);
    variables.parent = other.variables.parent;
    variables.slotCount = other.variables.slotCount;
    variables.isolating = other.variables.isolating;
}

ParamStruct* ParametersBaseStruct::findParameter(const char* identifier) const
{
    auto it = parameters.find(identifier);
    return it == parameters.end() ? nullptr : it->second.get();
}

} // namespace Zelk::Cooker::Detail
