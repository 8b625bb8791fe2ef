/*
 * Describes the uniform colour node as constant data: a colour mode row and a colour value row,
 * gathered into one set and one filter row.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace UniformColorRows {

using namespace Table;
using namespace Type;

// The colour mode row comes from a helper that the Text filter also calls, there with false, so a
// change to the helper reaches both nodes.
constexpr Param parameters[] = {
    colorModeRow(true),
    {"outputcolor",
     "Output Color",
     FLOAT1 | FLOAT4,
     Val,
     0,
     floats(0.0f, 0.0f, 0.0f, 1.0f),
     colorProperties,
     {},
     "The <b>Color Output</b> parameter creates a uniform color output image"},
};
constexpr Set sets[] = {mainSet("Uniform color specific parameters", parameters)};
constexpr FilterRow filter{"uniform", UNIFORM, COLOR | GRAYSCALE, 0x2000, "Uniform Color", "Clr",
                           "Generates a flat grayscale or color value.", sets};

} // namespace UniformColorRows

const Table::FilterRow uniformColorFilterRow = UniformColorRows::filter;

} // namespace Zelk::QLMData::Desc
