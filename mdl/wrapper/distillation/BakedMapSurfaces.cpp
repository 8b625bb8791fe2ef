/*
 * Produces the surfaces that baked maps are written from, and their file names. bakedMapSurface is
 * the entry for a whole map: a constant value goes through constantMapSurface, a texture is baked
 * in one band and goes through textureMapSurface. Both ways end in encodedForName, which encodes
 * three-channel float surfaces whose name belongs to a normal map. A texture that holds one value
 * is shrunk to the same small surface a constant gives, so both kinds of uniform map look alike on
 * file.
 */
#include "mdl/wrapper/distillation/BakedMapSurfaces.h"

#include "image/surfaces/Surface.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/images/SurfaceData.h"
#include "mdl/wrapper/distillation/TextureBake.h"

#include <algorithm>
#include <vector>

namespace Zelk::IRay {

namespace {

// Width and height in pixels of each surface that stands for a single value.
constexpr std::uint32_t constantSize = 16;

std::shared_ptr<Zelk::Surfaces::Surface> filledSurface(Zelk::Surfaces::SurfaceFormat format, float red, float green,
                                                      float blue, float alpha)
{
    Zelk::Surfaces::SurfaceDesc desc(constantSize, constantSize, format);
    desc.stride = 0;
    auto surface = Zelk::Surfaces::makeSharedSurface(Zelk::Surfaces::Surface(desc, 64));
    Zelk::Surfaces::fillSurface(*surface, red, green, blue, alpha);
    return surface;
}

// The float surface filled with the texel's channels (grey, colour or colour with alpha).
std::shared_ptr<Zelk::Surfaces::Surface> filledSurface(Zelk::Surfaces::SurfaceFormat format, const float* texel)
{
    // A grey texel is spread over red, green and blue, and alpha is 1 unless the format has four
    // channels. For PF_RGB32F the texel (0.2, 0.4, 0.6) fills with (0.2, 0.4, 0.6, 1). Only as
    // many floats as the format has channels are read from the texel.
    const std::size_t channels = floatChannels(format);
    const float gray = texel[0];
    return filledSurface(format, gray, channels > 1 ? texel[1] : gray, channels > 1 ? texel[2] : gray,
                         channels > 3 ? texel[3] : 1.0f);
}

std::shared_ptr<Zelk::Surfaces::Surface> surfaceOfComponents(const std::vector<float>& values)
{
    // The component count picks the pixel format: 1 grey, 3 colour, 4 colour with alpha. Two
    // components have no format here and give an empty result.
    switch (values.size()) {
    case 1:
        return createConstantSurface(values[0]);
    case 3:
        return createConstantSurface(values[0], values[1], values[2]);
    case 4:
        return createConstantSurface(values[0], values[1], values[2], values[3]);
    default:
        return nullptr;
    }
}

// The 16 x 16 surface of a float texture whose texels all hold one value; empty for any other.
std::shared_ptr<Zelk::Surfaces::Surface> uniformTextureSurface(const Zelk::Surfaces::Surface& texture)
{
    // Checked before any pixel is read: the first texel must exist, and holdsOnly divides by the
    // channel count.
    const std::size_t channels = floatChannels(texture.desc.pixelFormat);
    if (channels == 0 || texture.desc.width == 0 || texture.desc.height == 0)
        return nullptr;
    const auto* first = reinterpret_cast<const float*>(texture.row(0));
    // Rows are compared one at a time, since a row may take more bytes than its pixels. The
    // reference stays the first texel of row 0, so the loop stops at the first row that differs
    // from it. A NaN in the texture makes it count as not uniform.
    for (std::uint32_t y = 0; y < texture.desc.height; ++y)
        if (!holdsOnly(reinterpret_cast<const float*>(texture.row(y)), std::size_t(texture.desc.width) * channels,
                       first, channels))
            return nullptr;
    return filledSurface(texture.desc.pixelFormat, first);
}

// The surface of a map of that name as its file holds it: a normal map's floats encoded in place.
std::shared_ptr<Zelk::Surfaces::Surface> encodedForName(std::shared_ptr<Zelk::Surfaces::Surface> surface,
                                                        const std::string& name)
{
    // The name alone is not enough: a one- or four-channel surface under a normal map's name keeps
    // its values.
    if (isNormalMapName(name) && surface->desc.pixelFormat == Zelk::Surfaces::PF_RGB32F)
        encodeNormalMap(*surface);
    return surface;
}

} // namespace

std::size_t floatChannels(Zelk::Surfaces::SurfaceFormat format)
{
    return format == Zelk::Surfaces::PF_LUM32F    ? 1
           : format == Zelk::Surfaces::PF_RGB32F  ? 3
           : format == Zelk::Surfaces::PF_RGBA32F ? 4
                                                  : 0;
}

// The index modulo the channel count pairs each value with its channel: with three channels, value
// 4 is compared with texel[1]. The channel count must not be 0 when there are values; a count of 0
// values gives true.
bool holdsOnly(const float* values, std::size_t count, const float* texel, std::size_t channels)
{
    for (std::size_t i = 0; i < count; ++i)
        if (values[i] != texel[i % channels])
            return false;
    return true;
}

std::shared_ptr<Zelk::Surfaces::Surface> uniformMapSurface(Zelk::Surfaces::SurfaceFormat format, const float* texel,
                                                           const std::string& name)
{
    // Other formats are refused here because filledSurface would treat 0 channels as grey.
    if (floatChannels(format) == 0)
        return nullptr;
    auto surface = filledSurface(format, texel);
    if (isNormalMapName(name) && format == Zelk::Surfaces::PF_RGB32F)
        encodeNormalMap(*surface);
    return surface;
}

std::shared_ptr<Zelk::Surfaces::Surface> createConstantSurface(float value)
{
    return filledSurface(Zelk::Surfaces::PF_LUM32F, value, value, value, 1.0f);
}

std::shared_ptr<Zelk::Surfaces::Surface> createConstantSurface(float red, float green, float blue)
{
    return filledSurface(Zelk::Surfaces::PF_RGB32F, red, green, blue, 1.0f);
}

std::shared_ptr<Zelk::Surfaces::Surface> createConstantSurface(float red, float green, float blue, float alpha)
{
    return filledSurface(Zelk::Surfaces::PF_RGBA32F, red, green, blue, alpha);
}

std::shared_ptr<Zelk::Surfaces::Surface> constantMapSurface(const Data& value)
{
    // The dynamic type of the value decides the surface. A null pointer cannot arrive here, so
    // callers test for a missing value first, as bakedMapSurface does.
    if (const auto* colour = dynamic_cast<const MDLColor*>(&value))
        return surfaceOfComponents(colour->getComponents());
    if (const auto* scalar = dynamic_cast<const MDLFloat*>(&value))
        return createConstantSurface(scalar->getValue());
    if (const auto* vector = dynamic_cast<const MDLVector*>(&value)) {
        // Only vectors of floats are accepted; a vector with another element type is not
        // converted.
        if (!std::dynamic_pointer_cast<MDLTypeFloat>(vector->getVectorType()->getMemberType(0)))
            return nullptr;
        std::optional<std::vector<float>> values = vector->getValues<float>();
        if (!values)
            return nullptr;
        // Longer vectors are cut to their first four components. Shorter ones keep their size, so
        // a vector of two still ends up empty in surfaceOfComponents.
        values->resize(std::min<std::size_t>(values->size(), 4));
        return surfaceOfComponents(*values);
    }
    return nullptr;
}

// The vector (0, 0, 1) becomes (0.5, 0.5, 1), and -1 becomes 0. It must run once per surface: a
// second pass would turn 0.5 into 0.75. The pixels are taken as floats without a check, so the
// caller makes sure of the format.
void encodeNormalMap(Zelk::Surfaces::Surface& surface)
{
    const std::uint32_t count = surface.getRowSize() / sizeof(float);
    for (std::uint32_t y = 0; y < surface.desc.height; ++y) {
        auto* values = reinterpret_cast<float*>(surface.row(y));
        for (std::uint32_t i = 0; i < count; ++i)
            values[i] = 0.5f * values[i] + 0.5f;
    }
}

std::shared_ptr<Zelk::Surfaces::Surface> textureMapSurface(std::shared_ptr<Zelk::Surfaces::Surface> texture,
                                                           const std::string& name)
{
    // The shrinking below comes before the encoding, so a uniform texture is left as it was and
    // only its small replacement is encoded. A texture that varies is encoded in the surface
    // passed in, which changes for everyone who shares it.
    if (!texture || !texture->hasPixels())
        return nullptr;
    // A texture that came out as one value is written as small as a constant map.
    if (auto small = uniformTextureSurface(*texture))
        texture = std::move(small);
    return encodedForName(std::move(texture), name);
}

std::shared_ptr<Zelk::Surfaces::Surface> bakedMapSurface(const DistilledMaterial::BakedMap& map,
                                                        const std::string& name)
{
    // A constant value takes precedence over a texture when a map has both.
    if (map.value) {
        std::shared_ptr<Zelk::Surfaces::Surface> surface = constantMapSurface(*map.value);
        return surface && surface->hasPixels() ? encodedForName(std::move(surface), name) : nullptr;
    }
    if (!map.texture)
        return nullptr;
    // The whole map as one band, its pixels copied off the band's canvas.
    const std::shared_ptr<SurfaceData> whole = map.texture->band(map.texture->height());
    // A result other than zero from bakeRows means the bake failed, and the map then gives no
    // surface.
    if (!whole || map.texture->bakeRows(*whole, 0))
        return nullptr;
    const std::shared_ptr<SurfaceData> copy = SurfaceData::create(whole->canvas, 0);
    return textureMapSurface(copy ? copy->surface : nullptr, name);
}

QString bakedMapFileName(const std::string& name, const Zelk::Surfaces::Surface& surface)
{
    return bakedMapFileName(name, surface.desc.pixelFormat);
}

QString bakedMapFileName(const std::string& name, Zelk::Surfaces::SurfaceFormat format)
{
    // The format decides the extension, so a PF_RGB32F map called "normal" is named "normal.exr".
    const char* extension = Zelk::Surfaces::isFloatingPoint(format) ? "exr" : "png";
    // Both arguments go into one arg call, so a "%2" inside the map's name is not taken for the
    // placeholder.
    return QStringLiteral("%1.%2").arg(QString::fromStdString(name), QLatin1String(extension));
}

} // namespace Zelk::IRay
