/*
 * Describes a filter that reduces a colour image to one channel by weighing its four channels,
 * with the option of multiplying the result by alpha.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace GrayscaleConversionRows {

using namespace Table;
using namespace Type;

// The default weights leave alpha out and add up to 0.99, so a white pixel becomes 0.99 and a
// pixel of 1, 0.5, 0 becomes 0.33 + 0.165 = 0.495. "mattelevel" has no effect while "alphamult" is
// false, its default.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR, In, 0x21, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"channelsweights", "Channels Weights", FLOAT4, Val, 0x40, floats(0.33f, 0.33f, 0.33f, 0.0f), rgbaLabels, {},
     "The <b>Channels Weights</b> parameter defines the weightings for each channel. These weightings are used to "
     "calculate the grayscale result"},
    {"alphamult", "Flatten Alpha", BOOLEAN, Val, 0x4, boolean(false), {}, {},
     "The <b>Flatten Alpha</b> parameter multiplies the grayscale conversion by the input image\u2019s alpha channel"},
    {"mattelevel", "Background Value", FLOAT1, Val, 0x40, floats(1.0f), {}, {},
     "The <b>Background Value</b> parameter determines which pixels are to be treated as transparent. (Only used if "
     "the <b>Flatten Alpha</b> parameter is set to True)"},
};
constexpr Set sets[] = {mainSet("Grayscale conversion specific parameters", parameters)};
// The input is COLOR and the output GRAYSCALE, so the type changes across this filter.
constexpr FilterRow filter{"grayscaleconversion", GRAYSCALECONVERSION, GRAYSCALE, 0, "Grayscale Conversion", "Gry",
                           "Converts a color image to grayscale by weighing the luminance of each color channel.",
                           sets};

} // namespace GrayscaleConversionRows

const Table::FilterRow grayscaleConversionFilterRow = GrayscaleConversionRows::filter;

} // namespace Zelk::QLMData::Desc
