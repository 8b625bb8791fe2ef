/*
 * Describes a filter that remaps a grayscale image through a gradient read from a line or column
 * of a second image. The choices feed the parameter rows, the rows feed the main set and the set
 * feeds the filter row, so a table must be defined before the one that names it. The constant at
 * the end exposes the finished row outside the inner namespace.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace DynGradientRows {

using namespace Table;
using namespace Type;

// With u, a "coordinate" of 0.25 picks the line a quarter of the way through the image's lines;
// with v, the column a quarter of the way through its columns.
constexpr Choice orientations[] = {
    {"u", "Horizontal", "Sampling of a <b>Line</b> of the gradient input", 0xC00},
    {"v", "Vertical", "Sampling of a <b>Column</b> of the gradient input"},
};

// The image to remap is grayscale only, since a single value per pixel looks up the gradient,
// while the gradient itself may be colour.
constexpr Param parameters[] = {
    {"input1", "Grayscale Input", GRAYSCALE, In, 0x22, none, {}, {}, "Primary Input Image. Grayscale image to remap"},
    {"input2", "Gradient Input", COLOR | GRAYSCALE, In, 0x3, none, {}, {},
     "<b>Gradient image</b>. Gradient is sampled from this image"},
    {"addressingrepeat", "Gradient Addressing", BOOLEAN, Val, 0x4, boolean(false), addressingProperties, {},
     "This parameter determines how out of 0..1 range <b>HDR</b> pixels of the grayscale input are handled: clamped "
     "or fold up to 0..1."},
    {"uvselector", "Gradient Orientation", INTEGER1, Val, 0x400004, none, {}, orientations,
     "The <b>Gradient Orientation</b> parameter defines how the gradient values are sampled in gradient input"},
    {"coordinate", "Gradient Input Position", FLOAT1, Val, 0, floats(0.0f), {}, {},
     "Normalized coordinate of the line/column to sample in gradient input"},
};
constexpr Set sets[] = {mainSet("Dynamic gradient map specific parameters", parameters)};
constexpr FilterRow filter{"dyngradient", DYNGRADIENT, COLOR | GRAYSCALE, 0x2000, "Gradient (Dynamic)", "GrD",
                           "Remaps the grayscale values in an image, using a gradient supplied by a row or column of "
                           "pixels in another image.",
                           sets};

} // namespace DynGradientRows

const Table::FilterRow dynGradientFilterRow = DynGradientRows::filter;

} // namespace Zelk::QLMData::Desc
