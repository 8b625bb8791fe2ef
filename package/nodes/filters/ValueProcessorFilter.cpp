/*
 * Describes a node that evaluates a function graph and puts out a value rather than an image,
 * although it accepts images as input.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace ValueProcessorRows {

using namespace Table;
using namespace Type;

// Used both for the function parameter and for the filter's output, so that the node declares the
// same types its function may have. Editing one use alone would break that match.
constexpr unsigned int valueTypes = BOOLEAN | INTEGER1 | INTEGER2 | INTEGER3 | INTEGER4 | FLOAT1 | FLOAT2 | FLOAT3 |
                                    FLOAT4;

constexpr Param parameters[] = {
    {"input", "Input Image 0", COLOR | GRAYSCALE, In, 0x1000, none, {}, {}, "Input Image 0"},
    {"function", "Value Processor Function", valueTypes, Val, 0x4000000, none, functorProperties, {},
     "Function evaluated by this Value Processor"},
};
constexpr Set sets[] = {mainSet("Value Processor specific parameters", parameters)};
constexpr FilterRow filter{"valueprocessor", VALUEPROCESSOR, valueTypes, 0x2000, "Value Processor", "Vlp",
                           "Computes a Quelm function graph and outputs its result.", sets};

} // namespace ValueProcessorRows

const Table::FilterRow valueProcessorFilterRow = ValueProcessorRows::filter;

} // namespace Zelk::QLMData::Desc
