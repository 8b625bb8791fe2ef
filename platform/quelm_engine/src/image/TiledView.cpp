/*
 * Copies a node image into a tiled buffer of its own and describes that buffer to the samplers.
 * create checks the sizes, derives the layout, then places each texel by its tiled index,
 * rescaling only 16-bit gray; texture hands out the layout pointed at the buffer.
 */
#include "platform/quelm_engine/src/image/TiledView.h"

#include <bit>
#include <cstring>

namespace Vornik::QuelmCpu {

std::optional<TiledView> TiledView::create(const NodeImage& image, bool clamp, std::string& error)
{
    // Zero has no single set bit, so an empty side is refused here too. The logarithms below are
    // exact only for powers of two: 1024 gives 10.
    if (!std::has_single_bit(image.width()) || !std::has_single_bit(image.height())) {
        error = "a sampled image needs power-of-two sizes, not " + std::to_string(image.width()) + " x " +
                std::to_string(image.height());
        return std::nullopt;
    }
    TiledView view;
    SampledTexture& t = view.layout_;
    t.widthLog2 = static_cast<uint32_t>(std::countr_zero(image.width()));
    t.heightLog2 = static_cast<uint32_t>(std::countr_zero(image.height()));
    t.color = image.isColor();
    t.clamp = clamp;
    t.format = image.format() == StorageFormat::RGBA8    ? TexelFormat::Unorm8
               : image.format() == StorageFormat::Gray16 ? TexelFormat::Unorm16
                                                         : TexelFormat::Float32;
    const uint32_t texelBytes = t.texelBytes();
    view.texels_.assign(std::size_t(tiledTexelCount(t.widthLog2, t.heightLog2)) * texelBytes, 0);
    for (uint32_t y = 0; y < image.height(); ++y) {
        const uint8_t* source = image.row(y);
        for (uint32_t x = 0; x < image.width(); ++x, source += texelBytes) {
            uint8_t* target = view.texels_.data() + std::size_t(tiledTexelIndex(x, y, t.widthLog2)) * texelBytes;
            if (t.format == TexelFormat::Unorm16) {
                uint16_t v;
                std::memcpy(&v, source, 2);
                // Rounds to nearest in integers: 1 becomes 0, 2 becomes 1, 65535 becomes 32767.
                // The largest numerator, 4294836225, still fits 32 unsigned bits.
                const auto rescaled = static_cast<uint16_t>((2u * v * 32767u + 65535u) / 131070u);
                std::memcpy(target, &rescaled, 2);
            } else {
                std::memcpy(target, source, texelBytes);
            }
        }
    }
    return view;
}

SampledTexture TiledView::texture() const
{
    // The pointer is set on each call and not kept in layout_, so it follows the buffer when the
    // view is moved.
    SampledTexture t = layout_;
    t.texels = texels_.data();
    return t;
}

} // namespace Vornik::QuelmCpu
