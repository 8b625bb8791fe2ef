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

// One map's file, written a band at a time, and whether its texels are all the first one.
class MapBands
{
public:
    // `kept`: the full bands it keeps, one baked while another is written (one when the bands
    // of other maps come between its own).
    MapBands(const TextureMapToSave& map, uint32_t bandRows, std::size_t kept)
        : m_map(map),
          m_channels(floatChannels(map.texture->format())),
          m_bandRows(bandRows),
          m_full(kept)
    {
        if (m_channels == 0) {
            result.reason = QStringLiteral("the map's texels are not floats");
            return;
        }
        m_writer = std::make_unique<Zelk::Image::Codec::ExrRowWriter>(map.path, texture().width(), texture().height(),
                                                                      uint32_t(m_channels));
    }

    const TextureBake& texture() const { return *m_map.texture; }
    uint32_t bandCount() const { return (texture().height() - 1) / m_bandRows + 1; }
    // Whether its bands are still to be baked and written.
    bool going() const { return m_writer && result.baked && result.reason.isEmpty(); }

    // The band to bake band `index` into: a full one of those it keeps, a shorter last band of its
    // own; null, with the reason, when there is no memory for it.
    std::shared_ptr<SurfaceData> bandFor(uint32_t index)
    {
        const uint32_t rows = std::min(m_bandRows, texture().height() - index * m_bandRows);
        std::shared_ptr<SurfaceData>& held = m_full[index % m_full.size()];
        std::shared_ptr<SurfaceData> band =
            rows < m_bandRows ? texture().band(rows) : (held ? held : texture().band(rows));
        if (rows == m_bandRows)
            held = band;
        if (!band)
            result.reason = QStringLiteral("no memory for a band of %1 rows").arg(m_bandRows);
        return band;
    }

    // Writes a baked band; false with the reason when the file refuses it.
    bool write(const SurfaceData& band)
    {
        Surfaces::Surface& rows = *band.surface;
        const std::size_t rowValues = std::size_t(texture().width()) * m_channels;
        const uint32_t count = rows.desc.height;
        if (m_first.empty())
            m_first.assign(reinterpret_cast<const float*>(rows.row(0)),
                           reinterpret_cast<const float*>(rows.row(0)) + m_channels);
        for (uint32_t y = 0; y < count && m_uniform; ++y)
            m_uniform = holdsOnly(reinterpret_cast<const float*>(rows.row(y)), rowValues, m_first.data(), m_channels);
        if (isNormalMapName(m_map.name) && texture().format() == Surfaces::PF_RGB32F)
            encodeNormalMap(rows);
        // The band's canvas is packed: its rows go in one call.
        bool added = true;
        if (rows.desc.stride == int64_t(rowValues * sizeof(float)))
            added = m_writer->addRows(reinterpret_cast<const float*>(rows.row(0)), count);
        else
            for (uint32_t y = 0; y < count && added; ++y)
                added = m_writer->addRows(reinterpret_cast<const float*>(rows.row(y)), 1);
        if (!added)
            result.reason = m_writer->failure();
        return added;
    }

    // A band could not be baked, for `why`: the map is given up.
    void refused(const QString& why)
    {
        result.baked = false;
        result.reason = why;
        m_writer.reset();
    }

    // Closes the file once every band is written: a map of one value as the 16 x 16 surface of it.
    TextureMapSave finish()
    {
        if (!going()) {
            m_writer.reset();
            return result;
        }
        if (m_uniform) {
            m_writer.reset();
            const auto small = uniformMapSurface(texture().format(), m_first.data(), m_map.name);
            result.saved =
                Zelk::Image::Codec::SurfaceCodecManager::instance()->save(small, m_map.path, nullptr, &result.reason);
            return result;
        }
        result.saved = m_writer->finish();
        if (!result.saved)
            result.reason = m_writer->failure();
        return result;
    }

    TextureMapSave result;

private:
    const TextureMapToSave& m_map;
    std::size_t m_channels;
    uint32_t m_bandRows;
    std::vector<std::shared_ptr<SurfaceData>> m_full;
    std::unique_ptr<Zelk::Image::Codec::ExrRowWriter> m_writer;
    std::vector<float> m_first;
    bool m_uniform = true;
};

} // namespace

std::vector<TextureMapSave> saveTextureMaps(const std::vector<TextureMapToSave>& maps, uint32_t bandRows,
                                            const std::function<void(float)>& bandsSaved)
{
    bandRows = std::max<uint32_t>(bandRows, 1);
    std::vector<std::unique_ptr<MapBands>> files;
    for (const TextureMapToSave& map : maps)
        files.push_back(std::make_unique<MapBands>(map, bandRows, maps.size() == 1 ? 2 : 1));
    // Band 0 of every map, then band 1 of every map, ...
    struct Job
    {
        std::size_t map;
        uint32_t band;
    };
    std::vector<Job> jobs;
    uint32_t most = 0;
    for (const auto& file : files)
        most = std::max(most, file->bandCount());
    for (uint32_t band = 0; band < most; ++band)
        for (std::size_t map = 0; map < files.size(); ++map)
            if (band < files[map]->bandCount())
                jobs.push_back({map, band});
    // The bakes' failures the runtime tells only its log, heard for the reason.
    const std::unique_ptr<RuntimeProblem> problem =
        maps.empty() ? nullptr : std::make_unique<RuntimeProblem>(maps.front().texture->context());
    // The band in flight, declared after the bands it bakes into, which outlive it.
    std::shared_ptr<SurfaceData> baking;
    std::future<std::optional<std::string>> pending;
    std::size_t started = jobs.size();
    // Starts the next job of a map still going after `after`; false when there is none.
    const auto startAfter = [&](std::size_t after) {
        for (std::size_t j = after + 1; j < jobs.size(); ++j) {
            MapBands& file = *files[jobs[j].map];
            if (!file.going())
                continue;
            baking = file.bandFor(jobs[j].band);
            if (!baking)
                continue;
            pending = bakeAhead(file.texture(), *baking, jobs[j].band * bandRows);
            started = j;
            return true;
        }
        started = jobs.size();
        return false;
    };
    startAfter(static_cast<std::size_t>(-1));
    std::size_t done = 0;
    while (started < jobs.size()) {
        const std::size_t j = started;
        MapBands& file = *files[jobs[j].map];
        const std::shared_ptr<SurfaceData> band = baking;
        if (const std::optional<std::string> refusal = pending.get()) {
            const std::string heard = problem->last();
            file.refused(QString::fromStdString(heard.empty() ? *refusal : heard));
            startAfter(j);
            continue;
        }
        if (!file.going()) { // its file failed since the band was started
            startAfter(j);
            continue;
        }
        // The next band bakes while this one is written, unless it is this map's next band
        // and the map keeps one band only.
        const bool after = files.size() > 1 && j + 1 < jobs.size() && jobs[j + 1].map == jobs[j].map;
        if (!after)
            startAfter(j);
        file.write(*band);
        if (after)
            startAfter(j);
        if (bandsSaved)
            bandsSaved(static_cast<float>(++done) / static_cast<float>(jobs.size()));
    }
    std::vector<TextureMapSave> results;
    for (const auto& file : files)
        results.push_back(file->finish());
    return results;
}

TextureMapSave saveTextureMap(const TextureBake& texture, const std::string& name, const QString& path,
                              uint32_t bandRows)
{
    return saveTextureMaps({{&texture, name, path}}, bandRows).front();
}

} // namespace Zelk::IRay
