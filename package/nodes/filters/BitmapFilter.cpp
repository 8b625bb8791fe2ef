/*
 * Describes the bitmap filter as constant tables that build on one another: resize choices,
 * parameter rows, the main set over those rows and the filter row over that set. bitmapFilterRow
 * is the finished description under a name outside BitmapRows.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace BitmapRows {

using namespace Table;
using namespace Type;

// The first choice alone carries a flag value, and the "resizemethod" row that uses this table
// gives no default of its own, so keep the two in step.
constexpr Choice resizeMethods[] = {
    {"stretchbilinear", "Smooth stretch", "Stretch to fit, with bilinear filtering", 0xC00},
    {"stretchnearest", "Nearest stretch", "Stretch to fit, with nearest filtering"},
};

constexpr Param parameters[] = {
    colorModeRow(true),
    {"bitmapresourcepath",
     "PKG Resource Path",
     PATH,
     Val,
     0x10,
     none,
     {},
     {},
     "The <b>PKG Resource Path</b> parameter displays the bitmap's location in your package"},
    {"resizemethod",
     "Resize method",
     INTEGER1,
     Val,
     0x400004,
     none,
     {},
     resizeMethods,
     "The <b>Resize method</b> parameter select how the bitmap is resized if required: where it is shrunk, 1 gives "
     "each pixel the mean of the texels it covers (a box filter)"},
};
constexpr Set sets[] = {mainSet("Bitmap specific parameters", parameters)};
constexpr FilterRow filter{"bitmap", BITMAP, COLOR | GRAYSCALE, 0x2000, "Bitmap", "Bmp",
                           "Loads a bitmap resource into the graph.", sets};

} // namespace BitmapRows

const Table::FilterRow bitmapFilterRow = BitmapRows::filter;

} // namespace Zelk::QLMData::Desc
