/*
 * Describes a filter that maps an input range of values onto an output range, with a midtone
 * control between the two steps. The input levels stretch the values first and the output levels
 * then place the result, with an optional clamp in between.
 */
#include "package/nodes/filters/CommonProperties.h"

namespace Zelk::QLMData::Desc {

namespace LevelsRows {

using namespace Table;
using namespace Type;

// The labels follow the boolean's order, false then true, so the default true of "clampinterm"
// shows as Clamp.
constexpr Property clampProperties[] = {
    {"label0", "Passthru", Tr}, {"label1", "Clamp", Tr}, {"booleditortype", "enumbuttons"}};

constexpr Param parameters[] = {
    {"input1", "Input", COLOR | GRAYSCALE, In, 0x23, none, {}, {}, "Primary Input Image. Image to be processed"},
    {"levelinlow", "Level In Low", FLOAT1 | FLOAT4, Val, 0x40, floats(0.0f, 0.0f, 0.0f, 0.0f), {}, {},
     "The <b>Level in low</b> parameter defines the input image's lowlight levels"},
    {"levelinhigh", "Level In High", FLOAT1 | FLOAT4, Val, 0x40, floats(1.0f, 1.0f, 1.0f, 1.0f), {}, {},
     "The <b>Level in high</b> parameter defines the input image's highlight levels"},
    {"levelinmid", "Level In Mid", FLOAT1 | FLOAT4, Val, 0, floats(0.5f, 0.5f, 0.5f, 0.5f), {}, {},
     "The <b>Level in mid</b> parameter defines the input image's midtone levels"},
    {"leveloutlow", "Level Out Low", FLOAT1 | FLOAT4, Val, 0x40, floats(0.0f, 0.0f, 0.0f, 0.0f), {}, {},
     "The <b>Level out low</b> parameter defines the output image's lowlight levels"},
    {"levelouthigh", "Level Out High", FLOAT1 | FLOAT4, Val, 0x40, floats(1.0f, 1.0f, 1.0f, 1.0f), {}, {},
     "The <b>Level out high</b> parameter defines the output image's highlight levels"},
    {"clampinterm", "Intermediary Clamp", BOOLEAN, Val, 0x4, boolean(true), clampProperties, {},
     "This parameter determines if transformed input value is clamped to 0..1 before computing output level"},
};
constexpr Set sets[] = {mainSet("Levels specific parameters", parameters)};
constexpr FilterRow filter{"levels", LEVELS, COLOR | GRAYSCALE, 0x1000, "Levels", "Lvl",
                           "Adjusts the global tonal range and color balance of an image's shadows, midtones and "
                           "highlights.",
                           sets};

} // namespace LevelsRows

const Table::FilterRow levelsFilterRow = LevelsRows::filter;

} // namespace Zelk::QLMData::Desc
