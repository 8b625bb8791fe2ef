/*
 * Describes a filter that turns grey values into colours or other greys through a gradient made of
 * keys. The main set holds the settings for the whole gradient, while a second set describes a
 * single key and applies to every element of the node's key array. The interpolation mode decides
 * which of the smoothness and the key midpoints has an effect.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace GradientMapRows {

using namespace Table;
using namespace Type;

// Take a key of value 0 at 0.2 and the next, of value 1, at 0.6. A pixel of 0.4 lies halfway, so
// Linear gives 0.5, while Constant stays at 0 until 0.6 is reached.
constexpr Param parameters[] = {
    {"input1", "Input", GRAYSCALE, In, 0x22, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"colorswitch",
     "Color Mode",
     BOOLEAN,
     Val,
     0x4,
     boolean(true),
     colorModeProperties,
     {},
     "The <b>Color Mode</b> parameter toggles between the grayscale and the color image"},
    {"addressingrepeat",
     "Gradient Addressing",
     BOOLEAN,
     Val,
     0x4,
     boolean(false),
     addressingProperties,
     {},
     "This parameter determines how out of 0..1 range <b>HDR</b> pixels of the grayscale input are handled: clamped "
     "or fold up to 0..1."},
    {"interpmode",
     "Interpolation Mode",
     INTEGER1,
     Val,
     0x80010,
     ints(0),
     addressingProperties,
     {},
     "The <b>Interpolation Mode</b> parameter selects between linear, smoothstep and Bezier-like interpolation "
     "between gradient keys, or the key's own value up to the next key: 0 Linear, 1 Smooth, 2 Bezier, 3 Constant. "
     "Smooth bends each segment by its key's midpoint, Bezier by the smoothness; the other modes read neither"},
    {"smoothness",
     "Smoothness",
     FLOAT1,
     Val,
     0x80010,
     floats(0.5f),
     {},
     {},
     "The <b>Smoothness</b> parameter controls the smoothness of the interpolation for the 'Bezier' interpolation "
     "mode (interpmode 2; no other mode reads it)"},
};
// One key of the gradient; a node keeps its keys in the parameter array "gradientrgba".
constexpr Param keyParameters[] = {
    {"value", "Gradient RGBA Value", FLOAT4, Val, 0x4, none, colorProperties, {}, "Gradient rgba value"},
    {"position", "Gradient RGB Position", FLOAT1, Val, 0x4, none, {}, {}, "Gradient rgba position"},
    {"midpoint",
     "Gradient RGBA Midpoint",
     FLOAT1,
     Val,
     0x4,
     floats(0.5f),
     {},
     {},
     "Gradient rgba midpoint: where, from this key to the next (0 to 1), the colour is halfway between them; read "
     "only with interpmode 1 (Smooth)"},
};
constexpr Set sets[] = {
    mainSet("Gradient map specific parameters", parameters),
    {ParametersSet::ArrayCell, "gradientrgba", "Gradient RGBA", "", 0, "gradient_key_rgba", {keyParameters}},
};
constexpr FilterRow filter{"gradient", GRADIENT, COLOR | GRAYSCALE, 0x2000, "Gradient Map", "Gra",
                           "Remaps the grayscale values in an image using a custom gradient.", sets};

} // namespace GradientMapRows

const Table::FilterRow gradientMapFilterRow = GradientMapRows::filter;

} // namespace Zelk::QLMData::Desc
