/*
 * Draws an image through a 2x2 matrix and an offset by walking the output pixels and reading the
 * input at the inversely mapped point. renderTransform2d first deals with a matrix that has no
 * usable inverse, then settles the mip level, then runs one generic lambda on either a float plane
 * of the chosen level or the input itself. Rows are worked in parallel, each filled completely
 * before it is committed.
 */
#include "platform/quelm_engine/src/kernels/spatial/Transform2d.h"

#include "platform/quelm_engine/src/image/MipChain.h"
#include "platform/quelm_engine/src/kernels/spatial/FloatPlane.h"
#include "platform/quelm_engine/src/kernels/RowAccess.h"
#include "platform/quelm_engine/src/kernels/RowLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Vornik::QuelmCpu {

namespace {

constexpr double singularDeterminant = 1e-12;

void fillMatte(NodeImage& output, const Texel& matte)
{
    parallelRows(output.height(), [&](uint32_t first, uint32_t last) {
        // Row bytes over channel bytes is the number of values in a row; each worker fills one
        // such row once and stores it repeatedly.
        std::vector<float> row(output.rowBytes() / storageChannelBytes(output.format()));
        const uint32_t channels = output.channels();
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = matte[i % channels];
        for (uint32_t y = first; y < last; ++y)
            storeRow(output, y, row.data());
    });
}

// MipChain::build is given its base by move, so the const input has to be copied first. Empty when
// the new image cannot be created.
std::optional<NodeImage> copyImage(const NodeImage& image)
{
    auto copy = NodeImage::create(image.width(), image.height(), image.format());
    if (copy)
        for (uint32_t y = 0; y < image.height(); ++y)
            std::memcpy(copy->row(y), image.row(y), image.rowBytes());
    return copy;
}

} // namespace

EngineError renderTransform2d(const NodeImage& input, NodeImage& output, const Transform2dSettings& settings)
{
    const auto [a, b, c, d] = settings.matrix;
    const double det = a * d - b * c;
    // Written as a negated >= so that a NaN determinant also ends here instead of reaching the
    // divisions below.
    if (!(std::fabs(det) >= singularDeterminant)) {
        fillMatte(output, settings.matte);
        return {};
    }
    // J = S^-1 M^-1 S maps output UV offsets to input UV offsets.
    const double cx = settings.frame.pixelSizeX, cy = settings.frame.pixelSizeY;
    // With (a, b, c, d) = (0, 1, -1, 0), cx = 1 and cy = 2, det is 1, j01 is -2 and j10 is 0.5:
    // only the off-diagonal terms feel the pixel sizes.
    const double j00 = d / det, j01 = -b / det * cy / cx;
    const double j10 = -c / det * cx / cy, j11 = a / det;
    const uint32_t width = output.width(), height = output.height();

    double level = 0.0;
    if (settings.manualMipLevel) {
        level = *settings.manualMipLevel;
    } else {
        // Input texels per output pixel along each output axis.
        const double columnX = std::hypot(j00 * input.width() / width, j10 * input.height() / width);
        const double columnY = std::hypot(j01 * input.width() / height, j11 * input.height() / height);
        // The larger stretch decides. A matrix that scales by 0.25 on both axes gives j00 = j11 =
        // 4, so with equal input and output sizes both columns are 4 and the level is 2.
        level = std::log2(std::max(columnX, columnY));
    }
    // Magnification gives a negative log2 and is held at level 0. A level that is not finite,
    // manual or computed, also becomes 0.
    level = std::isfinite(level) ? std::max(level, 0.0) : 0.0;

    // Level 0 of an integer store is sampled in place; other levels and stores as floats.
    const auto transform = [&](const auto& source) {
        const SampleAddressing addressing = settings.frame.addressing;
        const uint32_t channels = source.channels;
        parallelRows(height, [&](uint32_t first, uint32_t last) {
            float* scratch = threadRowScratch(std::size_t(width) * channels);
            for (uint32_t y = first; y < last; ++y) {
                float* row = targetRow(output, y, scratch);
                for (uint32_t x = 0; x < width; ++x) {
                    // Offsets are taken from the image centre to the pixel's centre, hence the 0.5
                    // added to x and the 0.5 taken off after the division.
                    const double px = (x + 0.5) / width - 0.5 - settings.offset[0];
                    const double py = (y + 0.5) / height - 0.5 - settings.offset[1];
                    const double u = 0.5 + j00 * px + j01 * py;
                    const double v = 0.5 + j10 * px + j11 * py;
                    float* target = row + std::size_t(x) * channels;
                    // The negated range test also counts a NaN coordinate as outside. The upper
                    // end is open, so u = 1.0 already gets the matte.
                    const bool outsideX = !addressing.wrapX && !(u >= 0.0 && u < 1.0);
                    const bool outsideY = !addressing.wrapY && !(v >= 0.0 && v < 1.0);
                    if (outsideX || outsideY) {
                        for (uint32_t k = 0; k < channels; ++k)
                            target[k] = settings.matte[k];
                        continue;
                    }
                    samplePlane(source, u, v, settings.filter, addressing, target);
                }
                commitRow(output, y, row);
            }
        });
    };
    // Halves round up: level 0.49 reads the input itself, and 0.5 builds the chain.
    if (std::floor(level + 0.5) >= 1.0) {
        auto base = copyImage(input);
        std::optional<MipChain> chain;
        if (base)
            chain = MipChain::build(std::move(*base));
        // A failed copy leaves chain empty too, so both failures end in this one error.
        if (!chain)
            return engineError(QuelmStatus_OutOfMemory, "Transformation: no memory for the mip levels of the input");
        transform(loadPlane(chain->nearestLevel(static_cast<float>(level)), output.channels()));
    } else {
        withSampledSource(input, output.channels(), transform);
    }
    return {};
}

} // namespace Vornik::QuelmCpu
