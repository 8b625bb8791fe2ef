/*
 * Describes the directional warp as a table of an image, a grey map of the warp's amount, and the
 * strength, angle, sampling and offset that shape the shift. directionalWarpFilterRow exposes it.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace DirectionalWarpRows {

using namespace Table;
using namespace Type;

// With intensity 10, offset 0 and a smaller side of 512, a map value of 1 shifts by 10 * 512 / 256
// = 20 pixels; with offset 0.5 the map would have to read 1.5 for the same shift. Neither image
// input has an unlinked reading, so both must be linked.
constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"inputintensity",
     "Intensity Input",
     GRAYSCALE,
     In,
     0x2,
     none,
     {},
     {},
     "<b>Warp Intensity image</b>. Grayscale image map defining the amount of warp to apply to the primary input "
     "image"},
    intensityRow(
        floats(10.0f), {},
        "The <b>Intensity</b> parameter sets the intensity of the warp: the shift where the intensity input (less "
        "the offset) is 1, in 1/256 of the image's smaller side"),
    {"warpangle",
     "Warp Angle",
     FLOAT1,
     Val,
     0x100,
     floats(0.0f),
     angleProperties,
     {},
     "The <b>Angle</b> parameter sets the angle of the warp"},
    warpFilteringRow,
    {"intensityoffset",
     "Intensity Map Offset",
     FLOAT1,
     Val,
     0x40,
     floats(0.0f),
     {},
     {},
     "This offset is subtracted from the Intensity input values"},
};
constexpr Set sets[] = {mainSet("Directional warp specific parameters", parameters)};
constexpr FilterRow filter{"directionalwarp", DIRECTIONALWARP, COLOR | GRAYSCALE, 0x2000, "Directional Warp", "DWr",
                           "Displaces pixels in a specified direction according to an intensity map, which can result "
                           "in deformation.",
                           sets};

} // namespace DirectionalWarpRows

const Table::FilterRow directionalWarpFilterRow = DirectionalWarpRows::filter;

} // namespace Zelk::QLMData::Desc
