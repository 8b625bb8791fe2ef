#include "platform/quelm_engine/src/NodeKinds.h"

#include <array>

namespace Vornik::QuelmCpu {

const char* nodeKindName(uint8_t kind)
{
    // Indexed by kind code; a pair of codes is the grayscale and colour variant of one filter.
    static constexpr std::array<const char*, 46> names = {
        "gradient map", "gradient map", "blend", "blend", "transformation", "transformation",
        "grayscale conversion", "channel shuffle", "FX-map", "FX-map", "SVG", "SVG",
        "uniform colour", "uniform colour", "warp", "warp", "emboss", "emboss",
        "motion blur", "motion blur", "blur", "blur", "directional blur", "directional blur",
        "directional warp", "directional warp", "sharpen", "sharpen", nullptr, "HSL",
        "levels", "levels", "bitmap", "bitmap", "text", "text",
        nullptr, "normal", "dynamic gradient", "dynamic gradient", "processor", "processor",
        "distance", "distance", "curve", "curve"};
    return kind < names.size() ? names[kind] : nullptr;
}

} // namespace Vornik::QuelmCpu
