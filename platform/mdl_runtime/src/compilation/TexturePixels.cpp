#include "platform/mdl_runtime/src/compilation/TexturePixels.h"

#include "core/cpus/ThreadSignalStack.h"
#include "core/cpus/UsableCpus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string_view>
#include <system_error>
#include <thread>

namespace mdlrt {
namespace {

// How often a texture's read into floats is told: enough for a figure to move, few enough to
// cost nothing.
constexpr std::uint64_t rowReports = 64;

float gammaDecoded(float p, float gamma)
{
    return p > 0.0f ? static_cast<float>(std::pow(static_cast<double>(p), gamma)) : 0.0f;
}

// The codes the tile's data is read by where it is kept as it is, with its channel count; Floats
// where it is read into floats.
TexturePixels::Codes keptCodes(std::string_view type, float gamma, unsigned& components)
{
    struct Kept {
        std::string_view type;
        TexturePixels::Codes codes;
        unsigned components;
    };
    using C = TexturePixels::Codes;
    static constexpr std::array<Kept, 10> kept{{{"Sint8", C::Unorm8, 1},
                                                {"Rgb", C::Unorm8, 3},
                                                {"Rgba", C::Unorm8, 4},
                                                {"Rgb_16", C::Unorm16, 3},
                                                {"Rgba_16", C::Unorm16, 4},
                                                {"Float32", C::Float, 1},
                                                {"Float32<3>", C::Float, 3},
                                                {"Float32<4>", C::Float, 4},
                                                {"Rgb_fp", C::Float, 3},
                                                {"Color", C::Float, 4}}};
    for (const Kept& k : kept)
        if (k.type == type && (k.codes != C::Float || gamma == 1.0f)) {
            components = k.components;
            return k.codes;
        }
    return C::Floats;
}

// The tile's pixels read into linear floats, each row on its own on up to four threads, no more
// than the process may use (the pixels are the same for any number of them); more add system
// time in page faults on the new pages, not speed. The calling thread tells the rows done as the
// serial read would, in the same steps.
void readIntoFloats(TexturePixels& pixels, const mi::neuraylib::ITile& tile, float gamma,
                    const std::function<void(float)>& rowsRead)
{
    pixels.rgba.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    std::atomic<mi::Uint32> nextRow{0};
    std::atomic<mi::Uint32> rowsDone{0};
    mi::Uint32 rowsTold = 0;
    const std::thread::id caller = std::this_thread::get_id();
    const auto tell = [&](mi::Uint32 done) {
        for (; rowsTold < done; ++rowsTold)
            if (std::uint64_t(rowsTold + 1) * rowReports / pixels.height !=
                std::uint64_t(rowsTold) * rowReports / pixels.height)
                rowsRead(float(rowsTold + 1) / float(pixels.height));
    };
    const auto readRows = [&] {
        for (mi::Uint32 y = nextRow++; y < pixels.height; y = nextRow++) {
            for (mi::Uint32 x = 0; x < pixels.width; ++x) {
                float* p = &pixels.rgba[(static_cast<std::size_t>(y) * pixels.width + x) * 4];
                tile.get_pixel(x, y, p);
                if (gamma != 1.0f)
                    for (int c = 0; c < 3; ++c)
                        p[c] = gammaDecoded(p[c], gamma);
            }
            const mi::Uint32 done = ++rowsDone;
            if (std::this_thread::get_id() == caller)
                tell(done);
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 1; i < std::min(Zelk::Core::usableCpuCount(), 4u); ++i)
            pool.emplace_back([&readRows] {
                const Zelk::Core::ThreadSignalStack signalStack;
                readRows();
            });
    } catch (const std::system_error&) {
        // No more threads to be had: the threads started read every row.
    }
    readRows();
    for (std::thread& t : pool)
        t.join();
    tell(pixels.height);
}

} // namespace

std::shared_ptr<const TexturePixels> texturePixels(mi::base::Handle<const mi::neuraylib::ITile> tile, float gamma,
                                                   const std::function<void(float)>& rowsRead)
{
    auto pixels = std::make_shared<TexturePixels>();
    pixels->width = tile->get_resolution_x();
    pixels->height = tile->get_resolution_y();
    const char* type = tile->get_type();
    unsigned components = 4;
    const TexturePixels::Codes codes =
        tile->get_data() && type ? keptCodes(type, gamma, components) : TexturePixels::Codes::Floats;
    if (codes == TexturePixels::Codes::Floats) {
        readIntoFloats(*pixels, *tile, gamma, rowsRead);
        return pixels;
    }
    pixels->codes = codes;
    pixels->components = components;
    pixels->stored = static_cast<const unsigned char*>(tile->get_data());
    if (codes != TexturePixels::Codes::Float) {
        // A code c of b bits reads as c / (2^b - 1), as the tile's own pixel reads give it.
        const std::size_t count = codes == TexturePixels::Codes::Unorm8 ? 256 : 65536;
        const float most = static_cast<float>(count - 1);
        pixels->linear.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            const float value = static_cast<float>(c) / most;
            pixels->linear[c] = gamma == 1.0f ? value : gammaDecoded(value, gamma);
        }
    }
    pixels->tile = std::move(tile);
    rowsRead(1.0f);
    return pixels;
}

} // namespace mdlrt
