#pragma once

// Editor-property maps that several filter descriptions share, and the names the tables use.

#include "package/nodes/FilterBuilders.h"
#include "package/nodes/FilterTable.h"
#include "package/content/descriptions/DescType.h"

namespace Zelk::QLMData::Desc::Table {

// A grayscale-or-colour output switch that functions may not drive.
inline constexpr Property colorModeProperties[] = {
    {"label0", "Grayscale", Tr}, {"label1", "Color", Tr}, {"disableFunction", "1"}, {"booleditortype", "enumbuttons"}};
// The row of that switch, `color` its default.
constexpr Param colorModeRow(bool color)
{
    return {"colorswitch",
            "Color Mode",
            Type::BOOLEAN,
            Val,
            0x4,
            boolean(color),
            colorModeProperties,
            {},
            "The <b>Color Mode</b> parameter toggles between a grayscale and a color output image"};
}
// The row of a filter's strength; its default, range and meaning are the filter's own.
constexpr Param intensityRow(Default value, std::span<const Property> range, const char* help)
{
    return {"intensity", "Intensity", Type::FLOAT1, Val, 0x280, value, range, {}, help};
}
// How input values outside 0..1 address a gradient or a curve.
inline constexpr Property addressingProperties[] = {
    {"label0", "Clamp", Tr}, {"label1", "Repeat", Tr}, {"disableFunction", "1"}, {"booleditortype", "enumbuttons"}};
inline constexpr Property angleProperties[] = {{"valueInterpretation", "angle"}};
inline constexpr Property colorProperties[] = {{"valueInterpretation", "color"}};
inline constexpr Property functorProperties[] = {{"valueInterpretation", "functor"}};
inline constexpr Property colorInputProperties[] = {{"valueInterpretation", "color"}, {"showInProperties", "1"}};
inline constexpr Property rangeZeroToThree[] = {{"min", "0"}, {"max", "3"}};
inline constexpr Property filteringButtons[] = {
    {"label0", "Bilinear", Tr}, {"label1", "Nearest", Tr}, {"booleditortype", "enumbuttons"}};
// The warps' choice of how they sample their input.
inline constexpr Param warpFilteringRow{"warpfilter",
                                        "Input Filtering Mode",
                                        Type::BOOLEAN,
                                        Val,
                                        0,
                                        boolean(false),
                                        filteringButtons,
                                        {},
                                        "Controls whether bilinear or nearest filtering is used to sample the input"};
inline constexpr Property rectangleLabels[] = {
    {"label0", "Left", Tr}, {"label1", "Right", Tr}, {"label2", "Top", Tr}, {"label3", "Bottom", Tr}};
inline constexpr Property xyLabels[] = {{"label0", "X", Tr}, {"label1", "Y", Tr}};
inline constexpr Property rgbaLabels[] = {
    {"label0", "R", Tr}, {"label1", "G", Tr}, {"label2", "B", Tr}, {"label3", "A", Tr}};
inline constexpr Property noYesLabels[] = {{"label0", "No", Tr}, {"label1", "Yes", Tr}};

// The main set of a filter kind, holding rows.
constexpr Set mainSet(const char* description, std::span<const Param> rows)
{
    return Set{ParametersSet::Main, "Filters_parameters", "Specific Parameters", description, 0, "", {rows}};
}

} // namespace Zelk::QLMData::Desc::Table
