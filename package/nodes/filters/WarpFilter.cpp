/*
 * Describes the warp node as constant data: an image, a gradient whose slopes displace it, an
 * intensity and a filtering row, gathered into one set and one filter row.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace WarpRows {

using namespace Table;
using namespace Type;

constexpr Property intensityRange[] = {{"min", "0"}, {"max", "1"}};

// With a gradient rising from 0 to 1 across the image, intensity 1 moves it by 64 pixels at a size
// of 1024 and by 32 at 512, so the look is the same at both sizes. The gradient must be grayscale,
// while the warped image may also be color.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. The color or grayscale image"},
    {"inputgradient",
     "Gradient Input",
     GRAYSCALE,
     In,
     0x2,
     none,
     {},
     {},
     "The slope of the gradient of the grayscale input image determines the warp effect in the output image"},
    intensityRow(
        floats(1.0f), intensityRange,
        "The <b>Intensity</b> parameter sets the intensity of the warp: a gradient input rising from 0 to 1 across the "
        "image moves it by intensity / 16 of the image, at every size"),
    warpFilteringRow,
};
constexpr Set sets[] = {mainSet("Warp specific parameters", parameters)};
constexpr FilterRow filter{"warp", WARP, COLOR | GRAYSCALE, 0x2000, "Warp", "Wrp",
                           "Displaces the pixel values in the input image according to the slopes computed from a "
                           "separate gradient input, resulting in deformation.",
                           sets};

} // namespace WarpRows

const Table::FilterRow warpFilterRow = WarpRows::filter;

} // namespace Zelk::QLMData::Desc
