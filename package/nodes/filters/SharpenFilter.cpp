/*
 * Describes a filter that sharpens by adding back the difference between an image and its blurred
 * copy, with a choice of leaving alpha out.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace SharpenRows {

using namespace Table;
using namespace Type;

// False, the default, sharpens alpha too; true keeps the input's alpha.
constexpr Property punchthroughProperties[] = {
    {"label0", "Process Alpha", Tr}, {"label1", "Use Original Alpha", Tr}, {"booleditortype", "enumbuttons"}};

// With k = 1, a pixel of 0.6 over a blurred 0.5 becomes 0.7. The blur radius is 4 pixels for a
// smaller side of 1024; at 64 it would be 0.25, so the lower bound raises it to 0.5.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    intensityRow(
        floats(1.0f), rangeZeroToThree,
        "The <b>Intensity</b> parameter determines the intensity of the sharpening: k of x + k (x - b), b the box "
        "blur of radius 1/256 of the image's smaller side (half a pixel at least)"),
    {"punchthrough",
     "Punchthrough Alpha",
     BOOLEAN,
     Val,
     0,
     boolean(false),
     punchthroughProperties,
     {},
     "The <b>Punchthrough Alpha</b> parameter determines whether the Alpha channel is sharpened or left untouched"},
};
constexpr Set sets[] = {mainSet("Sharpen specific parameters", parameters)};
constexpr FilterRow filter{"sharpen", SHARPEN, COLOR | GRAYSCALE, 0x2000, "Sharpen", "Shp",
                           "Increases the contrast between neighboring pixels, increasing the clarity of the image.",
                           sets};

} // namespace SharpenRows

const Table::FilterRow sharpenFilterRow = SharpenRows::filter;

} // namespace Zelk::QLMData::Desc
