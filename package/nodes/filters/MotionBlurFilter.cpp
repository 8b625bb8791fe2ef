/*
 * Describes a blur along one direction, with an optional grey map that shortens it pixel by pixel.
 * Length comes from the intensity and the map, direction from the angle alone.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace MotionBlurRows {

using namespace Table;
using namespace Type;

// On a 1024 x 512 image the unit of length is 512 / 256 = 2 pixels, so an intensity of 3 blurs
// over 6 pixels, and over 3 where the map is 0.5. Tying the unit to the smaller side keeps the
// look the same when the resolution changes.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Image to be processed"},
    {"inputgradient",
     "Intensity Input",
     GRAYSCALE,
     In,
     0x2,
     none,
     {},
     {},
     "The intensity input image defines the direction in which to blur the input image\u2019s pixels to create the "
     "motion blur effect in the output image; here its grey scales the blur's length at each pixel (0 leaves the "
     "pixel as it is), the direction being the Shift Angle's"},
    intensityRow(floats(1.0f), rangeZeroToThree,
                 "The <b>Intensity</b> parameter determines the intensity of the motion blur: its length, in 1/256 of "
                 "the image's "
                 "smaller side"),
    {"shiftangle",
     "Shift Angle",
     FLOAT1,
     Val,
     0x100,
     floats(0.0f),
     angleProperties,
     {},
     "The <b>Shift Angle</b> parameter sets the angle of the blur"},
};
constexpr Set sets[] = {mainSet("Motion blur specific parameters", parameters)};
constexpr FilterRow filter{"motionblur", MOTIONBLUR, COLOR | GRAYSCALE, 0x202000, "Motion Blur", "Mbl",
                           "The <b>Motion Blur</b> filter blurs the primary input image at a specific intensity in a "
                           "particular direction",
                           sets};

} // namespace MotionBlurRows

const Table::FilterRow motionBlurFilterRow = MotionBlurRows::filter;

} // namespace Zelk::QLMData::Desc
