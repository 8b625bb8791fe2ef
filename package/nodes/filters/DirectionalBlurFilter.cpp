/*
 * Describes the directional blur as a table of an image input, a length and an angle, exposed as
 * directionalBlurFilterRow.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace DirectionalBlurRows {

using namespace Table;
using namespace Type;

// The default intensity 10 is a length of 10 * 1024 / 256 = 40 pixels when the smaller side is
// 1024. "input1" has no unlinked reading, so a node an output reads must have it linked.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    intensityRow(floats(10.0f), {},
                 "The <b>Intensity</b> parameter sets the intensity of the blur: its length, in 1/256 of the image's "
                 "smaller side"),
    {"mblurangle",
     "Angle",
     FLOAT1,
     Val,
     0x100,
     floats(0.0f),
     angleProperties,
     {},
     "The <b>Angle</b> parameter defines the direction of the blur effect"},
};
constexpr Set sets[] = {mainSet("Directional motion blur specific parameters", parameters)};
constexpr FilterRow filter{"dirmotionblur", DIRMOTIONBLUR, COLOR | GRAYSCALE, 0x2000, "Directional Blur", "DBl",
                           "Applies blurring in a specified direction according to an intensity map.", sets};

} // namespace DirectionalBlurRows

const Table::FilterRow directionalBlurFilterRow = DirectionalBlurRows::filter;

} // namespace Zelk::QLMData::Desc
