/*
 * Describes a filter that reads a grey image as heights and outputs a colour image of surface
 * directions. Apart from the strength, the parameters settle conventions of the result: which way
 * y points and what alpha holds.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace NormalRows {

using namespace Table;
using namespace Type;

// False is DirectX, the default, and true is OpenGL. The two differ in the sign of y, so a green
// value of 0.25 in one is 0.75 in the other.
constexpr Property formatButtons[] = {
    {"label0", "DirectX", Tr}, {"label1", "OpenGL", Tr}, {"booleditortype", "enumbuttons"}};
constexpr Property alphaButtons[] = {
    {"label0", "Force Alpha To 1", Tr}, {"label1", "Fill Alpha With Input", Tr}, {"booleditortype", "enumbuttons"}};

// With a smaller side of 2048 the slope unit is 8 pixels, so at intensity 1 a rise of 0.1 over 8
// pixels counts as a slope of 0.1.
constexpr Param parameters[] = {
    {"input1", "Input", GRAYSCALE, In, 0x22, none, {}, {}, "Input Image Grayscale; interpreted as a height map"},
    {"intensity", "Intensity", FLOAT1, Val, 0x280, floats(1.0f), rangeZeroToThree, {},
     "The <b>Intensity</b> parameter modifies the intensity of height map "},
    {"inversedy", "Normal Format", BOOLEAN, Val, 0, boolean(false), formatButtons, {},
     "The <b>Normal Format</b> parameter inverts y coordinates of height map (Open-GL)"},
    {"input2alpha", "Alpha Channel Content", BOOLEAN, Val, 0, boolean(true), alphaButtons, {},
     "When checked, the <b>Alpha Channel Content</b> parameter will fill the normal map's alpha channel with the "
     "input texture"},
};
constexpr Set sets[] = {mainSet("Normal specific parameters", parameters)};
constexpr FilterRow filter{"normal",
                           NORMAL,
                           COLOR,
                           0,
                           "Normal",
                           "Nrm",
                           "Computes a normal map from a grayscale image interpreted as a height map, its slopes "
                           "taken per 1/256 of the image's smaller side (the unit of Intensity).",
                           sets};

} // namespace NormalRows

const Table::FilterRow normalFilterRow = NormalRows::filter;

} // namespace Zelk::QLMData::Desc
