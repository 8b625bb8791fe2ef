/*
 * Describes a colour adjustment with three independent controls for hue, saturation and lightness,
 * gathered in one main set.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace HSLRows {

using namespace Table;
using namespace Type;

// The three controls start at 0.5, the middle of a 0 to 1 scale, which leaves room to move either
// way.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR, In, 0x21, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"hue", "Hue", FLOAT1, Val, 0, floats(0.5f), {}, {},
     "The <b>Hue</b> parameter determines the color of the input image"},
    {"saturation", "Saturation", FLOAT1, Val, 0, floats(0.5f), {}, {},
     "The <b>Saturation</b> parameter determines the saturation of the input image's color"},
    {"luminosity", "Lightness", FLOAT1, Val, 0, floats(0.5f), {}, {},
     "The <b>Lightness</b> parameter determines the lightness of the input image"},
};
constexpr Set sets[] = {mainSet("HSL specific parameters", parameters)};
// Input and output are both COLOR alone. Placing the filter in an HDR chain changes the image even
// with nothing adjusted: a channel of 1.5 comes out as 1.
constexpr FilterRow filter{"hsl",
                           HSL,
                           COLOR,
                           0,
                           "HSL",
                           "HSL",
                           "Adjusts the hue, saturation and lightness of a color image. Its output lies within 0 to 1: "
                           "at neutral settings too, HDR colours are clamped.",
                           sets};

} // namespace HSLRows

const Table::FilterRow hslFilterRow = HSLRows::filter;

} // namespace Zelk::QLMData::Desc
