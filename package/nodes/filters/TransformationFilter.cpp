/*
 * Describes the 2D transformation node as constant data, from properties and choices through
 * parameter rows and one set to the filter row copied out at the end. The defaults are the
 * identity matrix and a zero offset, which leave the image in place.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace TransformationRows {

using namespace Table;
using namespace Type;

constexpr Property offsetProperties[] = {{"label0", "X", Tr}, {"label1", "Y", Tr}, {"min", "-0.5"}, {"max", "0.5"}};
constexpr Property matrixProperties[] = {{"valueInterpretation", "matrix"}};

// The manual level parameter below counts only when the mode is Manual; under Automatic its stored
// value plays no part.
constexpr Choice mipmapModes[] = {{"automatic", "Automatic", "", 0xC00}, {"manual", "Manual", ""}};
constexpr Choice filterings[] = {{"bilinear", "Bilinear", "", 0xC00}, {"nearest", "Nearest", ""}};

// Because the matrix works on 0 to 1 coordinates, a quarter turn on a 1024 by 512 image takes a
// horizontal step of 0.5, which is 512 pixels, to a vertical step of 0.5, which is 256 pixels. A
// rotation that keeps pixel distances needs the aspect ratio worked into the matrix.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be transformed"},
    {"matrix22",
     "Transform matrix",
     FLOAT4,
     Val,
     0x40,
     floats(1.0f, 0.0f, 0.0f, 1.0f),
     matrixProperties,
     {},
     "Open the underlying transform <b>matrix</b> for direct editing. It acts in UV space (0 to 1 across each "
     "side), not in pixels: on a non-square image a rotation also shears"},
    {"offset",
     "Offset",
     FLOAT2,
     Val,
     0x40,
     floats(0.0f, 0.0f),
     offsetProperties,
     {},
     "The <b>Offset</b> parameter defines the 2D displacement of the image"},
    {"mipmapmode",
     "Mipmap Mode",
     INTEGER1,
     Val,
     0x400004,
     none,
     {},
     mipmapModes,
     "The <b>Mipmap Mode</b> parameter reduces artifacts in an image using texture filtering"},
    {"manualmiplevel",
     "Mipmap Level",
     INTEGER1,
     Val,
     0x240,
     uint(0),
     {},
     {},
     "The <b>MipMap level</b> parameter sets the mipmap level used if the Mipmap mode parameter is set to Manual"},
    {"mattecolor",
     "Matte Color",
     FLOAT1 | FLOAT4,
     Val,
     0,
     floats(0.0f, 0.0f, 0.0f, 0.0f),
     colorProperties,
     {},
     "The <b>Matte Color</b> parameter is used as the background color when tiling of transformation is disabled"},
    {"filtering", "Filtering", INTEGER1, Val, 0x400004, none, {}, filterings, "Filtering"},
};
constexpr Set sets[] = {mainSet("Transformation 2D specific parameters", parameters)};
constexpr FilterRow filter{"transformation", TRANSFORMATION, COLOR | GRAYSCALE, 0x2000, "Transformation 2D", "Trs",
                           "Applies a 2D transformation matrix to an image: translation, rotation, scaling, symmetry "
                           "and shearing.",
                           sets};

} // namespace TransformationRows

// A const at namespace scope is local to its source file unless an earlier declaration makes it
// extern, so other files can name this row only when such a declaration comes before this line.
const Table::FilterRow transformationFilterRow = TransformationRows::filter;

} // namespace Zelk::QLMData::Desc
