#pragma once

// The built-in filter kinds: the row of each kind, and a builder for the one that adds to it.

#include "package/content/descriptions/DescFilter.h"
#include "package/nodes/FilterTable.h"

#include <memory>

namespace Zelk::QLMData::Desc {

// The rows of the kinds whose description is their row alone (Table::buildFilter).
extern const Table::FilterRow grayscaleConversionFilterRow;
extern const Table::FilterRow uniformColorFilterRow;
extern const Table::FilterRow levelsFilterRow;
extern const Table::FilterRow hslFilterRow;
extern const Table::FilterRow sharpenFilterRow;
extern const Table::FilterRow directionalWarpFilterRow;
extern const Table::FilterRow directionalBlurFilterRow;
extern const Table::FilterRow blurFilterRow;
extern const Table::FilterRow transformationFilterRow;
extern const Table::FilterRow motionBlurFilterRow;
extern const Table::FilterRow embossFilterRow;
extern const Table::FilterRow warpFilterRow;
extern const Table::FilterRow shuffleFilterRow;
extern const Table::FilterRow blendFilterRow;
extern const Table::FilterRow bitmapFilterRow;
extern const Table::FilterRow gradientMapFilterRow;
extern const Table::FilterRow dynGradientFilterRow;
extern const Table::FilterRow textFilterRow;
extern const Table::FilterRow svgFilterRow;
extern const Table::FilterRow fxMapsFilterRow;
// An FX-map's pattern codes from this one on name one of its input images (the code less
// this one), beyond the listed shapes: the free codes of its "patterntype".
inline constexpr int fxMapFirstImagePattern = 256;
extern const Table::FilterRow normalFilterRow;
extern const Table::FilterRow pixelProcessorFilterRow;
extern const Table::FilterRow distanceFilterRow;
extern const Table::FilterRow valueProcessorFilterRow;
extern const Table::FilterRow dotFilterRow;

// The curve: its row and one key set per channel; a new, complete description.
std::shared_ptr<Filter> makeCurveFilter();

// The help text of the Dot node, in compositing and in function graphs.
inline constexpr const char* dotHelpText =
    "The <b>Dot</b> node lets you <i>reroute</i> connections between nodes. Rerouted connections can be hidden by "
    "using Dot nodes as portals.<br><br>Note: this node is a layout tool only and has no impact on the result of the "
    "graph.";

// A curve's key set: kind 2, the six key parameters with the channel word in their texts.
std::shared_ptr<ParametersSet> makeCurveKeyParametersSet(const char* name, const char* label, const char* word);

} // namespace Zelk::QLMData::Desc
