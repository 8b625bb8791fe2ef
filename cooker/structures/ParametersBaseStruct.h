#pragma once
// The base of the structures with named parameters: graphs, nodes and FX-map records.

#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/SortOrders.h"
#include "cooker/structures/VariableScope.h"

#include <boost/container/flat_map.hpp>

namespace Zelk::Cooker::Detail {

using ParameterMap = boost::container::flat_map<const char*, ParamStructPtr, NameLess>;

// Base of the structures that carry named parameters: graphs, compositing nodes and FX-map
// data records.
struct ParametersBaseStruct : IntermStruct
{
    ParametersBaseStruct() = default;
    // Shares every ParamStruct; copies the variables and keeps the same enclosing scope.
    ParametersBaseStruct(const ParametersBaseStruct& other);
    // Takes the parameters and variables; the source keeps its scope chain and slot count.
    ParametersBaseStruct(ParametersBaseStruct&& other) noexcept;

    // The description of a parameter of this structure; null when none.
    virtual const QLMData::Desc::DescParameter* findParameterDesc(const char* identifier) const = 0;

    // The parameter of that identifier, or null.
    ParamStruct* findParameter(const char* identifier) const;

    ParameterMap parameters;
    VariableScope variables;
};

} // namespace Zelk::Cooker::Detail
