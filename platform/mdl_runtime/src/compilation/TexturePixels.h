#pragma once
// A texture as the evaluator reads it: its texels at the precision its image holds them,
// converted to linear RGBA floats as they are read.

#include "mi/Images.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mdlrt {

// Leaves what it allocates for a resize unwritten: texture pixels are written once, row by row
// on several threads, which then touch their pages first (a zero fill would touch them all on
// one thread beforehand).
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Row 0 at the top. Where the image's tile shows its data as 8- or 16-bit channels, or as floats
// that need no gamma, the texels stay there (4096² texels of an 8-bit RGB file keep its 48 MiB,
// where linear floats took 256 MiB more): a colour channel's code reads its linear value from a
// table made once, an alpha code reads code / maximum, exactly what a read of the tile's pixel
// decoded by the gamma gave. Other tiles (shared exponents, integers, two floats, float pixels
// under a gamma, a tile that shows no data) are read once into linear floats, `rgba`.
struct TexturePixels {
    enum class Codes : unsigned char { Floats, Unorm8, Unorm16, Float };

    mi::Uint32 width = 0;
    mi::Uint32 height = 0;
    Codes codes = Codes::Floats;
    // Linear RGBA floats, where `codes` is Floats.
    std::vector<float, UnfilledAllocator<float>> rgba;
    // Else the tile's data, `components` channels a texel, kept by `tile`.
    const unsigned char* stored = nullptr;
    unsigned components = 4;
    // The linear value of each code of a colour channel (256 or 65536 of them).
    std::vector<float> linear;
    mi::base::Handle<const mi::neuraylib::ITile> tile;

    // Three colour codes and an alpha code (or none: opaque) of a texel.
    template <typename Code>
    void fromCodes(const Code* p, float most, float* out) const
    {
        out[0] = linear[p[0]];
        out[1] = linear[p[1]];
        out[2] = linear[p[2]];
        out[3] = components == 4 ? p[3] / most : 1.0f;
    }

    // The linear RGBA of texel (x, row), both inside the texture.
    void read(std::size_t x, std::size_t row, float* out) const
    {
        const std::size_t at = row * width + x;
        switch (codes) {
        case Codes::Floats: std::memcpy(out, &rgba[at * 4], 4 * sizeof(float)); return;
        case Codes::Unorm8: {
            const unsigned char* p = stored + at * components;
            if (components == 1) {
                out[0] = out[1] = out[2] = linear[p[0]];
                out[3] = 1.0f;
                return;
            }
            fromCodes(p, 255.0f, out);
            return;
        }
        case Codes::Unorm16: {
            std::uint16_t v[4];
            std::memcpy(v, stored + at * components * 2, components * 2);
            fromCodes(v, 65535.0f, out);
            return;
        }
        case Codes::Float: {
            float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(v, stored + at * components * 4, components * 4);
            if (components == 1)
                v[1] = v[2] = v[0];
            std::memcpy(out, v, sizeof v);
            return;
        }
        }
    }
};

// The texels of `tile` as the evaluator reads them under `gamma` (1: the values as they are,
// else each colour channel c > 0 taken to c^gamma, 0 below). rowsRead hears the part of the rows
// read where the tile is read into floats, on up to four threads.
std::shared_ptr<const TexturePixels> texturePixels(mi::base::Handle<const mi::neuraylib::ITile> tile, float gamma,
                                                   const std::function<void(float)>& rowsRead);

} // namespace mdlrt
