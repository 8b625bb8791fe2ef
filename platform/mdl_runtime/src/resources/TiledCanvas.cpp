/*
 * Creates in-memory canvases, converts single pixels between their stored bytes and four floats,
 * and copies canvases from other implementations. The pixelTypes table drives it all: createCanvas
 * looks a type name up there, and Canvas and Tile keep a reference to the entry for sizes and
 * encoding. A Canvas owns one Tile per layer, all of the same type and resolution. Objects handed
 * out carry a reference that the caller has to release.
 */
#include "platform/mdl_runtime/src/resources/TiledCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace mdlrt {
namespace {

namespace nl = mi::neuraylib;
using mi::Float32;
using mi::Uint32;

// How a component is stored, which selects the branch in decodePixel and encodePixel. A new value
// needs a case in both, since neither switch has a default.
enum class Encoding { Unorm8, Unorm16, Int32, Float, SharedExponent };

// `components` times `bytesPerComponent` is the pixel's size in memory. For the shared-exponent
// types the exponent byte counts as a component, so "Rgbe" has 4 and no alpha.
struct PixelType {
    const char* name;
    Uint32 components;
    Uint32 bytesPerComponent;
    Encoding encoding;
    bool alpha;
};

// "Rgbe"/"Rgbea" store 4/5 bytes: mantissas, exponent, then alpha.
constexpr PixelType pixelTypes[] = {
    {"Sint8", 1, 1, Encoding::Unorm8, false},         {"Sint32", 1, 4, Encoding::Int32, false},
    {"Float32", 1, 4, Encoding::Float, false},        {"Float32<2>", 2, 4, Encoding::Float, false},
    {"Float32<3>", 3, 4, Encoding::Float, false},     {"Float32<4>", 4, 4, Encoding::Float, true},
    {"Rgb", 3, 1, Encoding::Unorm8, false},           {"Rgba", 4, 1, Encoding::Unorm8, true},
    {"Rgbe", 4, 1, Encoding::SharedExponent, false},  {"Rgbea", 5, 1, Encoding::SharedExponent, true},
    {"Rgb_16", 3, 2, Encoding::Unorm16, false},       {"Rgba_16", 4, 2, Encoding::Unorm16, true},
    {"Rgb_fp", 3, 4, Encoding::Float, false},         {"Color", 4, 4, Encoding::Float, true},
};

// The match is exact and case-sensitive. The result points into the static table, so Canvas and
// Tile can hold references to it for as long as they live.
const PixelType* findType(const char* name)
{
    if (!name)
        return nullptr;
    for (const PixelType& t : pixelTypes)
        if (std::string_view(t.name) == name)
            return &t;
    return nullptr;
}

// Canvases above this size are refused rather than risking a failed allocation.
constexpr std::size_t maxCanvasBytes = std::size_t(1) << 31;

float unorm(float v) { return std::clamp(v, 0.0f, 1.0f); }

void decodePixel(const PixelType& type, const unsigned char* p, Float32* out)
{
    // Components the type does not store keep these defaults: "Rgb" reads back with alpha 1, and
    // "Float32<2>" with blue 0 and alpha 1.
    float c[4] = {0, 0, 0, 1};
    switch (type.encoding) {
    case Encoding::Unorm8:
        for (Uint32 i = 0; i < type.components; ++i)
            c[i] = p[i] / 255.0f;
        break;
    case Encoding::Unorm16:
        for (Uint32 i = 0; i < type.components; ++i) {
            std::uint16_t v;
            // Copied with memcpy because the byte pointer need not be aligned for a 16-bit read.
            std::memcpy(&v, p + 2 * i, 2);
            c[i] = v / 65535.0f;
        }
        break;
    case Encoding::Int32: {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        c[0] = float(v);
        break;
    }
    case Encoding::Float:
        std::memcpy(c, p, 4 * type.components);
        break;
    case Encoding::SharedExponent: {
        // 136 is the 128 that encodePixel adds to the exponent plus 8, because the mantissa bytes
        // are in 1/256 steps. Byte 128 with exponent 129 gives 128 * 2^-7 = 1.0. Exponent 0 means
        // black whatever the mantissas are.
        const float scale = p[3] == 0 ? 0.0f : std::ldexp(1.0f, int(p[3]) - 136);
        for (int i = 0; i < 3; ++i)
            c[i] = p[i] * scale;
        if (type.alpha)
            c[3] = p[4] / 255.0f;
        break;
    }
    }
    // A single-component pixel reads as grey: its value is repeated in green and blue, while alpha
    // stays 1.
    if (type.components == 1 && type.encoding != Encoding::SharedExponent)
        c[1] = c[2] = c[0];
    std::copy(c, c + 4, out);
}

void encodePixel(const PixelType& type, const Float32* in, unsigned char* p)
{
    switch (type.encoding) {
    case Encoding::Unorm8:
        // Values outside 0 to 1 are clamped, then rounded to nearest: 0.5 becomes 127.5 and is
        // stored as 128, and 1.5 is stored as 255.
        for (Uint32 i = 0; i < type.components; ++i)
            p[i] = static_cast<unsigned char>(std::lround(unorm(in[i]) * 255.0f));
        break;
    case Encoding::Unorm16:
        for (Uint32 i = 0; i < type.components; ++i) {
            const auto v = static_cast<std::uint16_t>(std::lround(unorm(in[i]) * 65535.0f));
            std::memcpy(p + 2 * i, &v, 2);
        }
        break;
    case Encoding::Int32: {
        // The clamp is done in double because float cannot hold 2147483647 exactly: it would round
        // up to 2147483648, which no longer fits the integer.
        const double clamped = std::clamp(double(in[0]), double(std::numeric_limits<std::int32_t>::min()),
                                          double(std::numeric_limits<std::int32_t>::max()));
        // A NaN passes through the clamp unchanged and is stored as 0. Other values are cut toward
        // zero, so 2.9 becomes 2.
        const auto v = static_cast<std::int32_t>(std::isnan(clamped) ? 0.0 : clamped);
        std::memcpy(p, &v, 4);
        break;
    }
    case Encoding::Float:
        std::memcpy(p, in, 4 * type.components);
        break;
    case Encoding::SharedExponent: {
        // The 0.0f in the list keeps the maximum from going negative, so a colour with no positive
        // component is stored as black.
        const float largest = std::max({in[0], in[1], in[2], 0.0f});
        // The negated comparison also sends a NaN maximum to black, which `largest <= 1e-32f`
        // would not.
        if (!(largest > 1e-32f) || std::isinf(largest)) {
            p[0] = p[1] = p[2] = p[3] = 0;
        } else {
            int exponent = 0;
            const float mantissa = std::frexp(largest, &exponent);
            // The brightest component sets the common scale. For (1, 0.5, 0), frexp gives 0.5 and
            // exponent 1, so the scale is 128 and the bytes are 128, 64, 0 with exponent byte 129.
            const float scale = mantissa * 256.0f / largest;
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<unsigned char>(std::clamp(in[i] * scale, 0.0f, 255.0f));
            // The largest floats have exponent 128, which would give 256, so the byte is held at
            // 255.
            p[3] = static_cast<unsigned char>(std::clamp(exponent + 128, 0, 255));
        }
        if (type.alpha)
            p[4] = static_cast<unsigned char>(std::lround(unorm(in[3]) * 255.0f));
        break;
    }
    }
}

// Zeroed bytes from calloc: a large tile's pages come fresh from the system and stay untouched
// until written, so that a decoder copying its image in holds only the rows it has copied.
struct FreeBytes {
    // Memory from calloc has to go back through free; the default deleter of unique_ptr would use
    // delete.
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

std::unique_ptr<unsigned char, FreeBytes> zeroedBytes(std::size_t size)
{
    // calloc may return null for a size of 0, which the check below would take for a failed
    // allocation, so at least one byte is requested.
    void* bytes = std::calloc(std::max<std::size_t>(size, 1), 1);
    if (!bytes)
        throw std::bad_alloc();
    return std::unique_ptr<unsigned char, FreeBytes>(static_cast<unsigned char*>(bytes));
}

// One layer of a Canvas: a single zeroed block of rows, first row first, without padding between
// pixels or rows. copyCanvas relies on that to move a whole layer in one memcpy.
class Tile final : public mi::base::Interface_implement<nl::ITile> {
public:
    Tile(const PixelType& type, Uint32 width, Uint32 height)
        : m_type(type), m_width(width), m_height(height),
          m_data(zeroedBytes(std::size_t(width) * height * type.components * type.bytesPerComponent))
    {
    }
    Uint32 get_resolution_x() const override { return m_width; }
    Uint32 get_resolution_y() const override { return m_height; }
    const char* get_type() const override { return m_type.name; }
    // Writes four floats whatever the pixel type, so the caller's buffer needs room for four.
    // Outside the tile all four are 0, alpha included.
    void get_pixel(Uint32 x, Uint32 y, Float32* floats) const override
    {
        if (!floats)
            return;
        if (x >= m_width || y >= m_height) {
            std::fill(floats, floats + 4, 0.0f);
            return;
        }
        decodePixel(m_type, pixel(x, y), floats);
    }
    // A null pointer or a position outside the tile is ignored without notice. For types with
    // alpha, four floats are read.
    void set_pixel(Uint32 x, Uint32 y, const Float32* floats) override
    {
        if (floats && x < m_width && y < m_height)
            encodePixel(m_type, floats, pixel(x, y));
    }
    const void* get_data() const override { return m_data.get(); }
    void* get_data() override { return m_data.get(); }

private:
    std::size_t offset(Uint32 x, Uint32 y) const
    {
        // Widened before multiplying, so that the arithmetic is not done in 32 bits. In an "Rgb"
        // tile 4 pixels wide, pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27.
        return (std::size_t(y) * m_width + x) * m_type.components * m_type.bytesPerComponent;
    }
    const unsigned char* pixel(Uint32 x, Uint32 y) const { return m_data.get() + offset(x, y); }
    unsigned char* pixel(Uint32 x, Uint32 y) { return m_data.get() + offset(x, y); }

    const PixelType& m_type;
    Uint32 m_width;
    Uint32 m_height;
    std::unique_ptr<unsigned char, FreeBytes> m_data;
};

// Checks none of its arguments; createCanvas does that before constructing one.
class Canvas final : public mi::base::Interface_implement<nl::ICanvas> {
public:
    Canvas(const PixelType& type, Uint32 width, Uint32 height, Uint32 layers, Float32 gamma)
        : m_type(type), m_width(width), m_height(height), m_gamma(gamma)
    {
        for (Uint32 i = 0; i < layers; ++i)
            m_tiles.emplace_back(new Tile(type, width, height));
    }
    Uint32 get_resolution_x() const override { return m_width; }
    Uint32 get_resolution_y() const override { return m_height; }
    const char* get_type() const override { return m_type.name; }
    Uint32 get_layers_size() const override { return Uint32(m_tiles.size()); }
    Float32 get_gamma() const override { return m_gamma; }
    void set_gamma(Float32 gamma) override { m_gamma = gamma; }
    const nl::ITile* get_tile(Uint32 layer) const override
    {
        if (layer >= m_tiles.size())
            return nullptr;
        // The extra reference belongs to the caller, so a tile can outlive its canvas. Without it
        // the caller's release would take away the canvas's own reference.
        m_tiles[layer]->retain();
        return m_tiles[layer].get();
    }
    nl::ITile* get_tile(Uint32 layer) override
    {
        if (layer >= m_tiles.size())
            return nullptr;
        m_tiles[layer]->retain();
        return m_tiles[layer].get();
    }

private:
    const PixelType& m_type;
    Uint32 m_width;
    Uint32 m_height;
    Float32 m_gamma;
    std::vector<mi::base::Handle<nl::ITile>> m_tiles;
};

class ImageApi final : public mi::base::Interface_implement<nl::IImage_api> {
public:
    nl::ICanvas* create_canvas(const char* pixelType, Uint32 width, Uint32 height, Uint32 layers, bool isCubemap,
                               Float32 gamma) const override
    {
        return createCanvas(pixelType, width, height, layers, isCubemap, gamma);
    }
    Uint32 get_components_per_pixel(const char* pixelType) const override { return pixelLayout(pixelType).components; }
    Uint32 get_bytes_per_component(const char* pixelType) const override
    {
        return pixelLayout(pixelType).bytesPerComponent;
    }
};

} // namespace

std::size_t PixelLayout::bytesPerPixel() const { return std::size_t(components) * bytesPerComponent; }

PixelLayout pixelLayout(const char* pixelType)
{
    const PixelType* type = findType(pixelType);
    // An unknown or null name gives zeros, which ImageApi returns as the component and byte
    // counts.
    return type ? PixelLayout{type->components, type->bytesPerComponent} : PixelLayout{};
}

nl::ICanvas* createCanvas(const char* pixelType, Uint32 width, Uint32 height, Uint32 layers, bool isCubemap,
                          Float32 gamma)
{
    const PixelType* type = findType(pixelType);
    // A cubemap has six layers and any other canvas one. The negated gamma test refuses NaN along
    // with negative values.
    if (!type || width == 0 || height == 0 || layers != (isCubemap ? 6u : 1u) || !(gamma >= 0.0f))
        return nullptr;
    const std::size_t pixelBytes = std::size_t(type->components) * type->bytesPerComponent;
    // Dividing the limit instead of multiplying the sizes keeps the check itself from overflowing.
    // The limit covers all layers together: a "Color" pixel takes 16 bytes, so one layer may have
    // 2^31 / 16 = 134217728 pixels.
    if (std::size_t(width) * height > maxCanvasBytes / pixelBytes / layers)
        return nullptr;
    return new Canvas(*type, width, height, layers, gamma);
}

// The source may be any implementation, so its tiles are checked before their bytes are read. Six
// layers are taken to mean a cubemap; with a count other than 1 or 6, createCanvas refuses and the
// result is null.
nl::ICanvas* copyCanvas(const nl::ICanvas& source)
{
    const Uint32 layers = source.get_layers_size();
    mi::base::Handle<nl::ICanvas> copy(createCanvas(source.get_type(), source.get_resolution_x(),
                                                    source.get_resolution_y(), layers, layers == 6, source.get_gamma()));
    if (!copy)
        return nullptr;
    const std::size_t bytes =
        pixelLayout(source.get_type()).bytesPerPixel() * source.get_resolution_x() * source.get_resolution_y();
    for (Uint32 layer = 0; layer < layers; ++layer) {
        mi::base::Handle<const nl::ITile> from(source.get_tile(layer));
        mi::base::Handle<nl::ITile> to(copy->get_tile(layer));
        // `bytes` was computed from the canvas, so a tile of another size or type would make the
        // memcpy read the wrong amount. Returning here also releases the partly filled copy
        // through its handle.
        if (!from || !from->get_data() || from->get_resolution_x() != source.get_resolution_x() ||
            from->get_resolution_y() != source.get_resolution_y() || std::string_view(from->get_type() ? from->get_type() : "") != source.get_type())
            return nullptr;
        std::memcpy(to->get_data(), from->get_data(), bytes);
    }
    // The handle drops its reference on return; this one goes to the caller.
    copy->retain();
    return copy.get();
}

nl::IImage_api* createImageApi() { return new ImageApi(); }

} // namespace mdlrt
