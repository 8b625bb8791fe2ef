/*
 * Describes the box blur as a table of one image input and one strength, wrapped in a main set and
 * exposed as blurFilterRow.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace BlurRows {

using namespace Table;
using namespace Type;

// The strength scales with the image: the default 10 is a radius of 10 * 512 / 256 = 20 pixels
// when the smaller side is 512.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    intensityRow(
        floats(10.0f), {},
        "The <b>Intensity</b> parameter sets the intensity of the blur in pixels. Here it is the box's radius in "
        "1/256 of the image's smaller side (intensity 4 is 0.5 pixels at 32 x 32, 4 at 256 x 256, 16 at 1024 x "
        "1024), so that it looks alike at every size"),
};
constexpr Set sets[] = {mainSet("Blur specific parameters", parameters)};
constexpr FilterRow filter{"blur", BLUR, COLOR | GRAYSCALE, 0x2000, "Blur", "Blr", "Softens an image using a box blur.",
                           sets};

} // namespace BlurRows

const Table::FilterRow blurFilterRow = BlurRows::filter;

} // namespace Zelk::QLMData::Desc
