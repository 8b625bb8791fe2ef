/*
 * Describes the SVG rendering node as constant data: parameter rows go into one set, the set into
 * a filter row, and a copy of that row in the enclosing namespace is the result.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace SvgRows {

using namespace Table;
using namespace Type;

// The background starts with 0 in all four components, the fourth included. The Text filter's
// background row has 1 there, so the two rows are not interchangeable.
constexpr Param parameters[] = {
    {"colorswitch", "Color Mode", BOOLEAN, Val, 0x4, boolean(true), colorModeProperties, {},
     "The <b>Color Mode</b> parameter toggles between a grayscale or color image output"},
    {"background", "Background", COLOR | GRAYSCALE | FLOAT1 | FLOAT4, In, 0x23, floats(0.0f, 0.0f, 0.0f, 0.0f),
     colorInputProperties, {}, "The <b>Background</b> input/parameter sets the output image's background color"},
    {"vectorresourcepath", "PKG Resource Path", PATH, Val, 0x10, none, {}, {},
     "The <b>PKG Resource Path</b> parameter displays the location of the vector image (SVG format) in your package"},
};
constexpr Set sets[] = {mainSet("SVG specific parameters", parameters)};
constexpr FilterRow filter{"svg", SVG, COLOR | GRAYSCALE, 0x2000, "SVG", "SVG",
                           "Renders an SVG image as a bitmap. In other words, maps vector shapes to pixels.", sets};

} // namespace SvgRows

const Table::FilterRow svgFilterRow = SvgRows::filter;

} // namespace Zelk::QLMData::Desc
