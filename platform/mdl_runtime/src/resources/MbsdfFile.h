#pragma once
// Reader of measured isotropic BSDF files (MBSDF): a text header line, free meta data lines,
// then one binary block per part (reflection, transmission), little-endian. Sizes are checked
// against the file before anything is allocated.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mdlrt {

struct MbsdfPart {
    bool present = false;
    std::uint32_t type = 0; // 0 scalar, 1 RGB
    std::uint32_t resolutionTheta = 0;
    std::uint32_t resolutionPhi = 0;
    std::vector<float> values;
};

struct MbsdfData {
    MbsdfPart reflection;
    MbsdfPart transmission;
};

// Empty error text on success.
std::string parseMbsdf(std::string_view bytes, MbsdfData& data);

} // namespace mdlrt
