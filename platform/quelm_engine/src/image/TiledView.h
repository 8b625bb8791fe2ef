#pragma once
// A node image in the 4 x 16 tiles that the samplers of native code and programs read.

#include "platform/quelm_engine/program/TexelSampling.h"
#include "platform/quelm_engine/src/image/NodeImage.h"

#include <optional>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

// A node image laid out for the samplers of native code and function programs: tiles of
// 4 x 16 texels in the addressing of tiledTexelIndex. RGBA8 keeps its bytes, float stores
// their floats, and Gray16 is rescaled to 0..32767 (round(v x 32767 / 65535)) because the
// samplers read 16-bit channels over 32767 on CPU platforms.
class TiledView {
public:
    // Sizes must be powers of two (the samplers address by mask); clamp selects clamping
    // instead of tiling for coordinates outside [0, 1).
    static std::optional<TiledView> create(const NodeImage& image, bool clamp, std::string& error);

    // Valid while the view lives.
    SampledTexture texture() const;

private:
    TiledView() = default;

    SampledTexture layout_;
    std::vector<uint8_t> texels_;
};

} // namespace Vornik::QuelmCpu
