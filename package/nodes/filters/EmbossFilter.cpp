/*
 * Describes a filter that lights the slopes of an image from a chosen angle, with an optional grey
 * map that varies the effect across the picture. The parameter rows set the light, the slope
 * strength and the two tint colours, and they reach the filter row through one main set.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace EmbossRows {

using namespace Table;
using namespace Type;

// Property values are text, even for numbers. The default intensity of 5 sits in the middle of
// this range.
constexpr Property intensityRange[] = {{"min", "0"}, {"max", "10"}};

// Slopes are measured per 1/256 of the smaller side, so the look holds when the resolution
// changes: on a 1024 x 512 image that unit is 512 / 256 = 2 pixels. Both colours accept FLOAT1 or
// FLOAT4, which lets one row serve grey and colour images.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"inputgradient",
     "Intensity Input",
     GRAYSCALE,
     In,
     0x2,
     none,
     {},
     {},
     "The intensity input displaces the Input 1 image\u2019s color pixels in a given direction"},
    intensityRow(
        floats(5.0f), intensityRange,
        "The <b>Intensity</b> parameter adjusts the global intensity of illumination effect, the slopes of the "
        "height taken per 1/256 of the image's smaller side"),
    {"lightangle",
     "Light Angle",
     FLOAT1,
     Val,
     0x100,
     floats(0.0f),
     angleProperties,
     {},
     "The <b>Light Angle</b> defines the illumination angle of the embossed image's highlight"},
    {"highlightcolor",
     "Highlight Color",
     FLOAT1 | FLOAT4,
     Val,
     0,
     floats(1.0f, 1.0f, 1.0f, 1.0f),
     colorProperties,
     {},
     "The <b>Highlight</b> parameter sets the color of the highlight if the input image is color"},
    {"shadowcolor",
     "Shadow Color",
     FLOAT1 | FLOAT4,
     Val,
     0,
     floats(0.0f, 0.0f, 0.0f, 0.0f),
     colorProperties,
     {},
     "The <b>Shadow Color</b> parameter sets the color of the shadowed regions of the embossed image"},
};
constexpr Set sets[] = {mainSet("Emboss specific parameters", parameters)};
constexpr FilterRow filter{"emboss", EMBOSS, COLOR | GRAYSCALE, 0x2000, "Emboss", "Emb",
                           "Applies an embossing effect by lighting the sides of shapes in an image according to a "
                           "specified light source direction.",
                           sets};

} // namespace EmbossRows

const Table::FilterRow embossFilterRow = EmbossRows::filter;

} // namespace Zelk::QLMData::Desc
