#include "mdl/wrapper/distillation/TextureMapFile.h"

#include "image/codecs/ExrRowWriter.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "image/surfaces/Surface.h"
#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "mdl/wrapper/context/RuntimeProblem.h"
#include "mdl/wrapper/distillation/TextureBake.h"
#include "mdl/wrapper/images/SurfaceData.h"

#include <QFile>

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

namespace Zelk::IRay {

namespace {

// Bakes the band from row `top` on a thread of its own, so that the band before is written
// meanwhile; here when no thread can be had.
std::future<std::optional<std::string>> bakeAhead(const TextureBake& texture, const SurfaceData& band, uint32_t top)
{
    try {
        return std::async(std::launch::async, [&texture, &band, top] { return texture.bakeRows(band, top); });
    } catch (const std::system_error&) {
        std::promise<std::optional<std::string>> baked;
        baked.set_value(texture.bakeRows(band, top));
        return baked.get_future();
    }
}

} // namespace

TextureMapSave saveTextureMap(const TextureBake& texture, const std::string& name, const QString& path,
                              uint32_t bandRows, const std::function<void(float)>& bandsSaved)
{
    TextureMapSave result;
    // The bakes' failures the runtime tells only its log, heard for the reason.
    const RuntimeProblem problem(texture.context());
    const std::size_t channels = floatChannels(texture.format());
    if (channels == 0) {
        result.reason = QStringLiteral("the map's texels are not floats");
        return result;
    }
    const std::size_t rowValues = std::size_t(texture.width()) * channels;
    const bool normal = isNormalMapName(name) && texture.format() == Surfaces::PF_RGB32F;
    bandRows = std::max<uint32_t>(bandRows, 1);
    const uint32_t bandCount = (texture.height() - 1) / bandRows + 1;
    auto writer =
        std::make_unique<Zelk::Image::Codec::ExrRowWriter>(path, texture.width(), texture.height(), uint32_t(channels));
    // Two full bands in turn, one baked while the other is written; a shorter last band of its
    // own. Declared before the bake in flight, which they outlive.
    std::shared_ptr<SurfaceData> full[2];
    std::shared_ptr<SurfaceData> baking;
    const auto bandFor = [&](uint32_t index) {
        const uint32_t rows = std::min(bandRows, texture.height() - index * bandRows);
        std::shared_ptr<SurfaceData>& held = full[index % 2];
        if (rows < bandRows)
            return texture.band(rows);
        if (!held)
            held = texture.band(rows);
        return held;
    };
    std::future<std::optional<std::string>> pending;
    const auto startBake = [&](uint32_t index) {
        baking = bandFor(index);
        if (baking)
            pending = bakeAhead(texture, *baking, index * bandRows);
        else
            result.reason = QStringLiteral("no memory for a band of %1 rows").arg(bandRows);
        return bool(baking);
    };
    if (!startBake(0))
        return result;
    std::vector<float> first;
    bool uniform = true;
    for (uint32_t index = 0; index < bandCount; ++index) {
        const std::shared_ptr<SurfaceData> band = baking;
        if (const std::optional<std::string> refusal = pending.get()) {
            const std::string heard = problem.last();
            result.baked = false;
            result.reason = QString::fromStdString(heard.empty() ? *refusal : heard);
            return result;
        }
        if (index + 1 < bandCount && !startBake(index + 1))
            return result;
        Surfaces::Surface& rows = *band->surface;
        const uint32_t count = rows.desc.height;
        if (first.empty())
            first.assign(reinterpret_cast<const float*>(rows.row(0)),
                         reinterpret_cast<const float*>(rows.row(0)) + channels);
        for (uint32_t y = 0; y < count && uniform; ++y)
            uniform = holdsOnly(reinterpret_cast<const float*>(rows.row(y)), rowValues, first.data(), channels);
        if (normal)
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
        if (bandsSaved)
            bandsSaved(static_cast<float>(index + 1) / static_cast<float>(bandCount));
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
