/*
 * Builds the constant table row for the "passthrough" node, nesting one input parameter in one
 * main set and that set in the filter row.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace DotRows {

using namespace Table;
using namespace Type;

// The input and the filter row share this mask, so a type added here reaches both; FXMAP_PARAMETER
// isn't in it.
constexpr unsigned int anyType = COLOR | GRAYSCALE | BOOLEAN | INTEGER1 | INTEGER2 | INTEGER3 | INTEGER4 | FLOAT1 |
                                 FLOAT2 | FLOAT3 | FLOAT4 | STRING;

constexpr Param parameters[] = {
    {"input", "Input", anyType, In, 0x20, none, {}, {}, "Input Image or Value."},
};
constexpr Set sets[] = {Set{ParametersSet::Main, "Filters_parameters", "Specific Parameters",
                            "Dot Node specific parameters", 0, "", {parameters}}};
constexpr FilterRow filter{"passthrough", PASSTHROUGH, anyType, 0, "Dot", "Dot", dotHelpText, sets};

} // namespace DotRows

const Table::FilterRow dotFilterRow = DotRows::filter;

} // namespace Zelk::QLMData::Desc
