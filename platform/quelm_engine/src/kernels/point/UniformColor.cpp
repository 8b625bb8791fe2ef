#include "platform/quelm_engine/src/kernels/point/UniformColor.h"

#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

void renderUniformColor(NodeImage& output, const UniformColorSettings& settings)
{
    // out(x, y) = colour: one row is stored (quantised once), then copied into every row
    // unless the image holds that one row for all.
    std::vector<float> texels(std::size_t(output.width()) * 4);
    for (uint32_t x = 0; x < output.width(); ++x)
        std::memcpy(&texels[std::size_t(x) * 4], settings.color.data(), sizeof(Texel));
    storeColorRow(output, 0, texels.data());
    if (output.isUniform())
        return;
    const uint8_t* first = output.row(0);
    const std::size_t rowBytes = output.rowBytes();
    parallelRows(output.height(), [&](uint32_t begin, uint32_t end) {
        for (uint32_t y = begin == 0 ? 1 : begin; y < end; ++y)
            std::memcpy(output.row(y), first, rowBytes);
    });
}

} // namespace Vornik::QuelmCpu
