#pragma once

// One builder per built-in filter kind; each returns a new, complete description.

#include "package/content/descriptions/DescFilter.h"

#include <memory>

namespace Zelk::QLMData::Desc {

std::shared_ptr<Filter> makeGrayscaleConversionFilter();
std::shared_ptr<Filter> makeUniformColorFilter();
std::shared_ptr<Filter> makeLevelsFilter();
std::shared_ptr<Filter> makeHSLFilter();
std::shared_ptr<Filter> makeSharpenFilter();
std::shared_ptr<Filter> makeDirectionalWarpFilter();
std::shared_ptr<Filter> makeDirectionalBlurFilter();
std::shared_ptr<Filter> makeBlurFilter();
std::shared_ptr<Filter> makeTransformationFilter();
std::shared_ptr<Filter> makeMotionBlurFilter();
std::shared_ptr<Filter> makeEmbossFilter();
std::shared_ptr<Filter> makeWarpFilter();
std::shared_ptr<Filter> makeShuffleFilter();
std::shared_ptr<Filter> makeBlendFilter();
std::shared_ptr<Filter> makeBitmapFilter();
std::shared_ptr<Filter> makeGradientMapFilter();
std::shared_ptr<Filter> makeDynGradientFilter();
std::shared_ptr<Filter> makeTextFilter();
std::shared_ptr<Filter> makeSvgFilter();
std::shared_ptr<Filter> makeFxMapsFilter();
std::shared_ptr<Filter> makeNormalFilter();
std::shared_ptr<Filter> makePixelProcessorFilter();
std::shared_ptr<Filter> makeDistanceFilter();
std::shared_ptr<Filter> makeCurveFilter();
std::shared_ptr<Filter> makeValueProcessorFilter();
std::shared_ptr<Filter> makeDotFilter();

// The help text of the Dot node, in compositing and in function graphs.
inline constexpr const char* dotHelpText =
    "The <b>Dot</b> node lets you <i>reroute</i> connections between nodes. Rerouted connections can be hidden by "
    "using Dot nodes as portals.<br><br>Note: this node is a layout tool only and has no impact on the result of the "
    "graph.";

// A curve's key set: kind 2, the six key parameters with the channel word in their texts.
std::shared_ptr<ParametersSet> makeCurveKeyParametersSet(const char* name, const char* label, const char* word);

} // namespace Zelk::QLMData::Desc
