#pragma once
// Plain double-precision versions of the spatial kernels, for comparison.

#include "platform/quelm_engine/src/kernels/spatial/Blur.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/DirectionalWarp.h"
#include "platform/quelm_engine/src/kernels/spatial/Emboss.h"
#include "platform/quelm_engine/src/kernels/spatial/MotionBlur.h"
#include "platform/quelm_engine/src/kernels/spatial/NormalMap.h"
#include "platform/quelm_engine/src/kernels/spatial/Sharpen.h"
#include "platform/quelm_engine/src/kernels/spatial/Transform2d.h"
#include "platform/quelm_engine/src/kernels/spatial/Warp.h"
#include "tests/platform/quelm_engine/reference/ReferenceImage.h"

namespace QuelmReference {

// Plain double-precision versions of the spatial kernels, written from their formulas with
// direct loops (no prefix sums, no merged taps). Inputs are RefImages of the engine
// images; results have `channels` channels (the output's: 1 gray, 4 colour), inputs being
// read as colour or gray to match.
RefImage referenceBlur(const RefImage& input, uint32_t channels, const Vornik::QuelmCpu::BlurSettings& settings);
RefImage referenceDirectionalBlur(
    const RefImage& input, uint32_t channels, const Vornik::QuelmCpu::DirectionalBlurSettings& settings);
RefImage referenceMotionBlur(const RefImage& input, const RefImage* gradient, uint32_t channels,
    const Vornik::QuelmCpu::MotionBlurSettings& settings);
RefImage referenceSharpen(const RefImage& input, uint32_t channels, const Vornik::QuelmCpu::SharpenSettings& settings);
RefImage referenceWarp(const RefImage& input, const RefImage& gradient, uint32_t width, uint32_t height,
    uint32_t channels, const Vornik::QuelmCpu::WarpSettings& settings);
RefImage referenceDirectionalWarp(const RefImage& input, const RefImage* intensity, uint32_t width, uint32_t height,
    uint32_t channels, const Vornik::QuelmCpu::DirectionalWarpSettings& settings);
RefImage referenceEmboss(const RefImage& input, const RefImage* gradient, uint32_t channels,
    const Vornik::QuelmCpu::EmbossSettings& settings);
RefImage referenceNormalMap(
    const RefImage& input, uint32_t channels, const Vornik::QuelmCpu::NormalMapSettings& settings);
// `levels` are the input's mip levels as RefImages (level 0 first): the image store's chain
// is tested on its own, the reference chooses the level and samples it.
RefImage referenceTransform2d(const std::vector<RefImage>& levels, uint32_t width, uint32_t height, uint32_t channels,
    const Vornik::QuelmCpu::Transform2dSettings& settings);

} // namespace QuelmReference
