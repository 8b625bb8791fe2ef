/*
 * Describes the blend filter as constant tables: the blending modes, the ways alpha is combined,
 * the parameter rows that refer to both, and the set and filter row around them. blendFilterRow
 * carries the result out of BlendRows. The tables hold names, defaults and help text; no pixels
 * are blended here.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace BlendRows {

using namespace Table;
using namespace Type;

// The parameter is an integer and the choices carry no number of their own, so their order
// matters: counting from 0, "copy" is 0, "switch" 7 and "softlight" 11. A mode inserted in the
// middle would shift those after it.
constexpr Choice blendingModes[] = {
    {"copy", "Copy", "\"Copy\" blending mode", 0xC00},
    {"add", "Add (Linear Dodge)", "Add (\"Linear Dodge\": Destination+Source) blending mode"},
    {"substract", "Subtract", "Subtract (Destination-Source) blend mode"},
    {"multiply", "Multiply", "Multiply (Destination*Source) blend mode"},
    {"addsub", "Add Sub", "Add-Sub (Source interpreted as signed) blend mode"},
    {"max", "Max (Lighten)", "Max (\"Lighten\") blend mode"},
    {"min", "Min (Darken)", "Minimum (\"darken\") blend mode"},
    {"switch", "Switch", "Switch (Interpolation only, without alpha blending) blend mode"},
    {"divide", "Divide", "Divide (Destination/Source) blend mode"},
    {"overlay", "Overlay", "Overlay blend mode"},
    {"screen", "Screen", "Screen blend mode"},
    {"softlight", "Soft Light", "Soft Light blend mode"},
};
// Order matters here too: the help of "colorblending" speaks of 3 and 0, which are "premul" and
// "usesourcealpha" counted from 0.
constexpr Choice alphaCombinations[] = {
    {"usesourcealpha", "Use Source Alpha",
     "Interpolate blending result with destination in function of opacity multiplied by the alpha of source", 0xC00},
    {"ignorealpha", "Ignore Alpha",
     "Interpolate blending result with destination in function of opacity only (alpha are ignored)"},
    {"straight", "Straight Alpha Blending",
     "Combine blending result with destination both interpreted as <b>Straight</b> alpha"},
    {"premul", "Premultiplied Alpha Blending (Copy only)",
     "Only available with COPY blending mode. Combine source with destination both interpreted as "
     "<b>Premultiplied</b> alpha"},
};

// Labels repeat, so go by identifier: "opacity" is the optional mask image and "opacitymult" the
// float, "alphablending" a boolean and "colorblending" the choice among alphaCombinations.
// addUnlinkedReadings finds "opacity" by its exact text; renamed in one place alone, a blend
// without a mask would be reported as a fault. "source" and "destination" have no reading there
// and must be linked. The default "maskrectangle" is left 0, right 1, top 0, bottom 1, the whole
// image.
constexpr Param parameters[] = {
    {"source", "Foreground", COLOR | GRAYSCALE, In, 0x3, none, {}, {}, "Input 1 color or grayscale image"},
    {"destination", "Background", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Input 2 color or grayscale image"},
    {"opacity",
     "Opacity",
     GRAYSCALE,
     In,
     0x10002,
     none,
     {},
     {},
     "Optional Opacity Input: per-pixel blending result mask"},
    {"opacitymult",
     "Opacity",
     FLOAT1,
     Val,
     0x2,
     floats(1.0f),
     {},
     {},
     "The <b>Opacity</b> parameter sets the transparency of the blend"},
    {"alphablending",
     "Alpha Blending",
     BOOLEAN,
     Val,
     0x80004,
     boolean(true),
     noYesLabels,
     {},
     "The <b>Alpha Blending</b> parameter determines how the input images\u2019 alpha channels are used when blending "
     "images"},
    {"blendingmode",
     "Blending Mode",
     INTEGER1,
     Val,
     0x400004,
     none,
     {},
     blendingModes,
     "The <b>Blending Mode</b> parameter defines the blending operation used to combine the foreground and "
     "background images. Switch cross-fades them by the opacity, all four channels alike (the source at opacity 1, "
     "the destination at 0), whatever the Alpha Blending"},
    {"colorblending",
     "Alpha Blending",
     INTEGER1,
     Val,
     0x400004,
     none,
     {},
     alphaCombinations,
     "The <b>Alpha Blending</b> parameter defines the how alpha channels of color source and destination are "
     "interpreted (by every mode but Switch; 3 with any other mode than Copy blends as 0 does)"},
    {"maskrectangle",
     "Cropping Area",
     FLOAT4,
     Val,
     0,
     floats(0.0f, 1.0f, 0.0f, 1.0f),
     rectangleLabels,
     {},
     "The <b>Cropping Area</b> parameter applies a cropping area on the foreground input"},
    {"maskvectorresourcepath",
     "Cropping Shape",
     PATH,
     Val,
     0x80010,
     none,
     {},
     {},
     "The <b>Cropping Shape</b> parameter is a Path in a vector resource used as mask"},
};
constexpr Set sets[] = {mainSet("Blend specific parameters", parameters)};
constexpr FilterRow filter{"blend", BLEND, COLOR | GRAYSCALE, 0x2000, "Blend", "Bld",
                           "Combines two images using a specified blending mode and an optional mask.", sets};

} // namespace BlendRows

const Table::FilterRow blendFilterRow = BlendRows::filter;

} // namespace Zelk::QLMData::Desc
