#include "mdl/wrapper/distillation/TextureMapFile.h"

#include "image/codecs/ExrRowWriter.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "image/surfaces/Surface.h"
#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "mdl/wrapper/distillation/TextureBake.h"
#include "mdl/wrapper/images/SurfaceData.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

namespace Zelk::IRay {

TextureMapSave saveTextureMap(const TextureBake& texture, const std::string& name, const QString& path,
                              uint32_t bandRows)
{
    TextureMapSave result;
    const std::size_t channels = floatChannels(texture.format());
    if (channels == 0) {
        result.reason = QStringLiteral("the map's texels are not floats");
        return result;
    }
    const std::size_t rowValues = std::size_t(texture.width()) * channels;
    const bool normal = isNormalMapName(name);
    bandRows = std::max<uint32_t>(bandRows, 1);
    auto writer =
        std::make_unique<Zelk::Image::Codec::ExrRowWriter>(path, texture.width(), texture.height(), uint32_t(channels));
    std::vector<float> first;
    bool uniform = true;
    for (uint32_t top = 0; top < texture.height(); top += bandRows) {
        const uint32_t count = std::min(bandRows, texture.height() - top);
        const std::shared_ptr<SurfaceData> band = texture.bakeRows(top, count);
        if (!band || !band->surface) {
            result.baked = false;
            return result;
        }
        Surfaces::Surface& rows = *band->surface;
        if (first.empty())
            first.assign(reinterpret_cast<const float*>(rows.row(0)),
                         reinterpret_cast<const float*>(rows.row(0)) + channels);
        for (uint32_t y = 0; y < count && uniform; ++y)
            uniform = holdsOnly(reinterpret_cast<const float*>(rows.row(y)), rowValues, first.data(), channels);
        if (normal && texture.format() == Surfaces::PF_RGB32F)
            encodeNormalMap(rows);
        // The band's canvas is packed: its rows go in one call.
        bool added = true;
        if (rows.desc.stride == int64_t(rowValues * sizeof(float)))
            added = writer->addRows(reinterpret_cast<const float*>(rows.row(0)), count);
        else
            for (uint32_t y = 0; y < count && added; ++y)
                added = writer->addRows(reinterpret_cast<const float*>(rows.row(y)), 1);
        if (!added) {
            result.reason = writer->failure();
            return result;
        }
    }
    if (uniform) {
        writer.reset();
        const auto small = uniformMapSurface(texture.format(), first.data(), name);
        result.saved = Zelk::Image::Codec::SurfaceCodecManager::instance()->save(small, path, nullptr, &result.reason);
        return result;
    }
    result.saved = writer->finish();
    if (!result.saved)
        result.reason = writer->failure();
    return result;
}

} // namespace Zelk::IRay
