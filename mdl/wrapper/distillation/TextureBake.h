#pragma once
// A texture map whose rows are baked when they are written, a band at a time.

#include "image/surfaces/SurfaceFormat.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mi::neuraylib {
class IBaker;
}

namespace Zelk::IRay {

class Context;
struct SurfaceData;

// One varying field of a distilled material, not baked yet: its rows are baked on request,
// band by band, into canvases of their own, so that a large map is never held whole. A band's
// texels are those the whole map's bake gives them.
class TextureBake
{
public:
    // Keeps the baker; pixelType a canvas code of the map (colour, scalar or normal).
    TextureBake(Context* context, const mi::neuraylib::IBaker& baker, int32_t pixelType, uint32_t width,
                uint32_t height, uint32_t samples);
    ~TextureBake();
    TextureBake(const TextureBake&) = delete;
    TextureBake& operator=(const TextureBake&) = delete;

    Context* context() const { return m_context; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    // The format of the surfaces of its bands: PF_RGB32F or PF_LUM32F.
    Surfaces::SurfaceFormat format() const { return m_format; }
    // A band of `count` rows to bake into: a packed surface sharing a canvas of its own; empty
    // when count is 0 or the runtime makes no canvas.
    std::shared_ptr<SurfaceData> band(uint32_t count) const;
    // Bakes the map's rows from `first` on into the band, as many as it holds; none when they
    // are baked, else why not. Bands may be baked on any thread, one at a time.
    [[nodiscard]] std::optional<std::string> bakeRows(const SurfaceData& band, uint32_t first) const;

private:
    Context* m_context;
    const mi::neuraylib::IBaker* m_baker;
    int32_t m_pixelType;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_samples;
    Surfaces::SurfaceFormat m_format = Surfaces::PF_UNKNOWN;
};

} // namespace Zelk::IRay
