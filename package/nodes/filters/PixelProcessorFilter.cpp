/*
 * Describes a filter whose output is computed pixel by pixel by a function graph that the node
 * carries as a parameter, with image inputs it can draw on.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace PixelProcessorRows {

using namespace Table;
using namespace Type;

// The default of "perpixel" is opaque black, its fourth component being 1. The result may be
// FLOAT1 or FLOAT4, matching grey and colour output.
constexpr Param parameters[] = {
    colorModeRow(true),
    {"input", "Input Image 0", COLOR | GRAYSCALE, In, 0x1000, none, {}, {}, "Input Image 0"},
    {"perpixel",
     "Per Pixel Function",
     FLOAT1 | FLOAT4,
     Val,
     0x4000000,
     floats(0.0f, 0.0f, 0.0f, 1.0f),
     functorProperties,
     {},
     "Function evaluated per pixel"},
};
constexpr Set sets[] = {mainSet("Evaluator specific parameters", parameters)};
constexpr FilterRow filter{"pixelprocessor", PIXELPROCESSOR, COLOR | GRAYSCALE, 0x2000, "Pixel Processor", "Plx",
                           "Generates an image where the value of each pixel is the result of the specified Quelm "
                           "function graph.",
                           sets};

} // namespace PixelProcessorRows

const Table::FilterRow pixelProcessorFilterRow = PixelProcessorRows::filter;

} // namespace Zelk::QLMData::Desc
