/*
 * Describes the distance filter as constant tables: the slider range, button labels, metrics,
 * parameter rows, and the set and filter row around them. distanceFilterRow exposes the result,
 * which covers both uses of the filter, a gradient from the mask alone and a copy of the nearest
 * source pixel.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace DistanceRows {

using namespace Table;
using namespace Type;

// The maximum distance counts in 1/256 of the smaller side, so the upper bound 256 spans that
// whole side; the default 10 is 20 pixels at 512.
constexpr Property distanceRange[] = {{"min", "0"}, {"max", "256"}};
constexpr Property combineButtons[] = {
    {"label0", "Only Source", Tr}, {"label1", "Combine", Tr}, {"booleditortype", "enumbuttons"}};

// No choice is marked as the default: the enumeration defaults to 0.
constexpr Choice metrics[] = {
    {"euclidean", "Euclidean distance", "Sum of squared x/y differences"},
    {"manhattan", "Manhattan distance", "Sum of absolute values of x/y differences"},
    {"chebyshev", "Chebyshev distance", "Maximum of absolute values of x/y differences"},
};

// "mask" must be linked, while "source" may stay unlinked because addUnlinkedReadings finds it by
// name and gives it a reading. "combinedistance" starts as true, shown as "Combine", and matters
// once a source is linked.
constexpr Param parameters[] = {
    colorModeRow(false),
    {"mask", "Mask Input", GRAYSCALE, In, 0x22, none, {}, {}, "Mask input to compute distance from"},
    {"source",
     "Source Input",
     COLOR | GRAYSCALE,
     In,
     0x10003,
     none,
     {},
     {},
     "Optional source input for nearest pixel copy"},
    {"distance",
     "Maximum Distance",
     FLOAT1,
     Val,
     0x280,
     floats(10.0f),
     distanceRange,
     {},
     "The <b>Maximum Distance</b> parameter adjusts the distance computation and copy limit, in 1/256 of the image's "
     "smaller side"},
    {"combinedistance",
     "Combine Source/Distance",
     BOOLEAN,
     Val,
     0x4,
     boolean(true),
     combineButtons,
     {},
     "If Source Input is set, determines if is combined with computed distance."},
    {"distancemode",
     "Distance Mode",
     INTEGER1,
     Val,
     0x400000,
     ints(0),
     {},
     metrics,
     "Choose the method of distance computation"},
};
constexpr Set sets[] = {mainSet("Distance specific parameters", parameters)};
constexpr FilterRow filter{"distance", DISTANCE, COLOR | GRAYSCALE, 0x2000, "Distance", "Dst",
                           "Finds the position of the nearest white pixel in a mask and outputs a gradient from that "
                           "position, or the color at that position in a source image.",
                           sets};

} // namespace DistanceRows

const Table::FilterRow distanceFilterRow = DistanceRows::filter;

} // namespace Zelk::QLMData::Desc
