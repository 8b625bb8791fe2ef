#include "mdl/wrapper/distillation/TextureMapFile.h"

#include "core/cpus/ThreadSignalStack.h"
#include "image/codecs/ExrRowWriter.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "core/cpus/UsableCpus.h"
#include "image/surfaces/Surface.h"
#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "mdl/wrapper/context/RuntimeProblem.h"
#include "mdl/wrapper/distillation/TextureBake.h"
#include "mdl/wrapper/images/SurfaceData.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Zelk::IRay {

namespace {

// Whether the `count` values, texels of `channels` floats, hold the texel's bits: rows that may
// be written later as copies of it.
bool holdsBits(const float* values, std::size_t count, const float* texel, std::size_t channels)
{
    for (std::size_t i = 0; i < count; i += channels)
        if (std::memcmp(values + i, texel, channels * sizeof(float)) != 0)
            return false;
    return true;
}

// One map's file, written a band at a time, and whether its texels are all the first one. The
// bakes ask it for bands (bandFor, refused) and the writes hand them back (write): its state
// is locked, as the two run on threads of their own.
class MapBands
{
public:
    // `spares`: the full bands it keeps for the bakes to come once written.
    MapBands(const TextureMapToSave& map, uint32_t bandRows, std::size_t spares)
        : m_map(map),
          m_channels(floatChannels(map.texture->format())),
          m_bandRows(bandRows),
          m_spares(spares)
    {
        if (m_channels == 0) {
            m_result.reason = QStringLiteral("the map's texels are not floats");
            return;
        }
        m_writer = std::make_unique<Zelk::Image::Codec::ExrRowWriter>(map.path, texture().width(), texture().height(),
                                                                      uint32_t(m_channels));
        // A file that cannot be begun is not baked for.
        m_result.reason = m_writer->failure();
        m_going = m_result.reason.isEmpty();
    }

    const TextureBake& texture() const { return *m_map.texture; }
    uint32_t bandCount() const { return (texture().height() - 1) / m_bandRows + 1; }
    // Whether its bands are still to be baked and written.
    bool going() const { return m_going; }

    // The band to bake band `index` into: a written full one it kept, else a new one; null,
    // with the reason, when there is no memory for it.
    std::shared_ptr<SurfaceData> bandFor(uint32_t index)
    {
        const uint32_t rows = std::min(m_bandRows, texture().height() - index * m_bandRows);
        std::shared_ptr<SurfaceData> band;
        {
            const std::lock_guard lock(m_mutex);
            if (rows == m_bandRows && !m_kept.empty()) {
                band = std::move(m_kept.back());
                m_kept.pop_back();
            }
        }
        if (!band)
            band = texture().band(rows);
        if (!band)
            stop(QStringLiteral("no memory for a band of %1 rows").arg(m_bandRows));
        return band;
    }

    // Writes a baked band and keeps it for a later bake; false with the reason when the file
    // refuses it. Rows that hold the first texel's bits so far are only counted: they are
    // written, as copies of it, once a band differs, and not at all when the map is one value.
    bool write(std::shared_ptr<SurfaceData> band)
    {
        Surfaces::Surface& rows = *band->surface;
        const std::size_t rowValues = std::size_t(texture().width()) * m_channels;
        const uint32_t count = rows.desc.height;
        if (m_first.empty())
            m_first.assign(reinterpret_cast<const float*>(rows.row(0)),
                           reinterpret_cast<const float*>(rows.row(0)) + m_channels);
        bool sameBits = m_pendingRows == m_rowsSeen;
        for (uint32_t y = 0; y < count && (m_uniform || sameBits); ++y) {
            const auto* row = reinterpret_cast<const float*>(rows.row(y));
            sameBits = sameBits && holdsBits(row, rowValues, m_first.data(), m_channels);
            m_uniform = m_uniform && holdsOnly(row, rowValues, m_first.data(), m_channels);
        }
        m_rowsSeen += count;
        if (isNormalMapName(m_map.name) && texture().format() == Surfaces::PF_RGB32F)
            encodeNormalMap(rows);
        if (m_written.empty())
            m_written.assign(reinterpret_cast<const float*>(rows.row(0)),
                             reinterpret_cast<const float*>(rows.row(0)) + m_channels);
        bool added = true;
        if (sameBits) {
            m_pendingRows += count;
        } else {
            added = writePending();
            // The band's canvas is packed: its rows go in one call.
            if (added && rows.desc.stride == int64_t(rowValues * sizeof(float)))
                added = m_writer->addRows(reinterpret_cast<const float*>(rows.row(0)), count);
            else
                for (uint32_t y = 0; y < count && added; ++y)
                    added = m_writer->addRows(reinterpret_cast<const float*>(rows.row(y)), 1);
        }
        if (!added) {
            stop(m_writer->failure());
            return false;
        }
        const std::lock_guard lock(m_mutex);
        if (count == m_bandRows && m_kept.size() < m_spares)
            m_kept.push_back(std::move(band));
        return true;
    }

    // A band could not be baked, for `why`: the map is given up.
    void refused(const QString& why)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_result.baked = false;
        }
        stop(why);
    }

    // Closes the file once every band is written: a map of one value as the 16 x 16 surface of it.
    TextureMapSave finish()
    {
        if (!going()) {
            m_writer.reset();
            return m_result;
        }
        if (m_uniform) {
            m_writer.reset();
            const auto small = uniformMapSurface(texture().format(), m_first.data(), m_map.name);
            m_result.saved =
                Zelk::Image::Codec::SurfaceCodecManager::instance()->save(small, m_map.path, nullptr, &m_result.reason);
            return m_result;
        }
        if (!writePending()) {
            m_result.reason = m_writer->failure();
            return m_result;
        }
        m_result.saved = m_writer->finish();
        if (!m_result.saved)
            m_result.reason = m_writer->failure();
        return m_result;
    }

private:
    // The first reason the map stops for is the one it gives.
    void stop(const QString& why)
    {
        const std::lock_guard lock(m_mutex);
        if (m_result.reason.isEmpty())
            m_result.reason = why;
        m_going = false;
    }

    // The rows counted as copies of the first texel, written.
    bool writePending()
    {
        if (m_pendingRows == 0)
            return true;
        const std::size_t rowValues = std::size_t(texture().width()) * m_channels;
        const uint32_t chunk = std::min(m_pendingRows, m_bandRows);
        std::vector<float> copies(rowValues * chunk);
        for (std::size_t i = 0; i < copies.size(); i += m_channels)
            std::copy(m_written.begin(), m_written.end(), copies.begin() + std::ptrdiff_t(i));
        for (uint32_t left = m_pendingRows; left > 0;) {
            const uint32_t rows = std::min(left, chunk);
            if (!m_writer->addRows(copies.data(), rows))
                return false;
            left -= rows;
        }
        m_pendingRows = 0;
        return true;
    }

    const TextureMapToSave& m_map;
    std::size_t m_channels;
    uint32_t m_bandRows;
    std::size_t m_spares;
    std::unique_ptr<Zelk::Image::Codec::ExrRowWriter> m_writer;
    std::vector<float> m_first;   // the first texel baked
    std::vector<float> m_written; // and as its file holds it
    bool m_uniform = true;
    uint32_t m_rowsSeen = 0;
    uint32_t m_pendingRows = 0;
    std::atomic<bool> m_going = false;
    std::mutex m_mutex; // m_result, m_kept
    TextureMapSave m_result;
    std::vector<std::shared_ptr<SurfaceData>> m_kept;
};

// The baked bands' writes on threads of their own (on the caller's when no thread can be had),
// each map's bands in the order they were baked and by one thread at a time, the maps' files
// side by side: a noise map's EXR compression takes as long as its bake. At most `ahead` bands
// are baked and not yet written.
class BandWrites
{
public:
    BandWrites(std::size_t writers, std::size_t ahead)
        : m_ahead(std::max<std::size_t>(ahead, 1))
    {
        try {
            for (std::size_t i = 0; i < std::max<std::size_t>(writers, 1); ++i)
                m_threads.emplace_back([this] {
                    const Zelk::Core::ThreadSignalStack signalStack;
                    writeAll();
                });
        } catch (const std::system_error&) {
            // Those started write them all; with none, add writes each in turn.
        }
    }
    ~BandWrites() { close(); }
    BandWrites(const BandWrites&) = delete;
    BandWrites& operator=(const BandWrites&) = delete;

    // Waits until another band may be baked; `written` is told the bands written meanwhile.
    void waitForRoom(const std::function<void(std::size_t)>& written)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_written != m_told)
                tell(lock, written);
            else if (m_waiting.size() + m_busy.size() < m_ahead)
                return;
            else
                m_changed.wait(lock);
        }
    }

    // A band baked for `file`.
    void add(MapBands& file, std::shared_ptr<SurfaceData> band)
    {
        if (m_threads.empty()) {
            if (file.going())
                file.write(std::move(band));
            const std::lock_guard lock(m_mutex);
            ++m_written;
            return;
        }
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back({&file, std::move(band)});
        m_changed.notify_all();
    }

    // A band that was not baked, counted as done.
    void skip()
    {
        const std::lock_guard lock(m_mutex);
        ++m_written;
    }

    // Waits for every band given to be written, telling `written` as they are.
    void finish(const std::function<void(std::size_t)>& written)
    {
        std::unique_lock lock(m_mutex);
        while (!m_waiting.empty() || !m_busy.empty() || m_written != m_told) {
            if (m_written != m_told)
                tell(lock, written);
            else
                m_changed.wait(lock);
        }
        lock.unlock();
        close();
    }

private:
    struct Baked
    {
        MapBands* file;
        std::shared_ptr<SurfaceData> band;
    };

    void tell(std::unique_lock<std::mutex>& lock, const std::function<void(std::size_t)>& written)
    {
        m_told = m_written;
        const std::size_t count = m_told;
        lock.unlock();
        if (written)
            written(count);
        lock.lock();
    }

    // The first band waiting of a map no other thread writes: its map's next, as the bands wait
    // in the order baked.
    std::deque<Baked>::iterator next()
    {
        return std::find_if(m_waiting.begin(), m_waiting.end(), [this](const Baked& baked) {
            return std::find(m_busy.begin(), m_busy.end(), baked.file) == m_busy.end();
        });
    }

    void writeAll()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto found = m_waiting.end();
            m_changed.wait(lock, [&] {
                found = next();
                return found != m_waiting.end() || (m_closing && m_waiting.empty());
            });
            if (found == m_waiting.end())
                return;
            Baked baked = std::move(*found);
            m_waiting.erase(found);
            m_busy.push_back(baked.file);
            lock.unlock();
            // A map given up since the band was baked writes no more.
            if (baked.file->going())
                baked.file->write(std::move(baked.band));
            lock.lock();
            m_busy.erase(std::find(m_busy.begin(), m_busy.end(), baked.file));
            ++m_written;
            m_changed.notify_all();
        }
    }

    void close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
            m_changed.notify_all();
        }
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

    const std::size_t m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Baked> m_waiting;
    std::vector<MapBands*> m_busy; // the maps being written
    std::size_t m_written = 0;     // bands written or skipped
    std::size_t m_told = 0;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

} // namespace

std::vector<TextureMapSave> saveTextureMaps(const std::vector<TextureMapToSave>& maps, uint32_t bandRows,
                                            const std::function<void(float)>& bandsSaved)
{
    bandRows = std::max<uint32_t>(bandRows, 1);
    // A writer a usable CPU, no more than the maps; bands baked ahead of their writes: enough that
    // a map written slowly (noise compresses slowly) does not hold up the bakes of those after it.
    const std::size_t writers = std::min<std::size_t>(Zelk::Core::usableCpuCount(), maps.size());
    const std::size_t ahead = std::max<std::size_t>(4, 2 * writers);
    std::vector<std::unique_ptr<MapBands>> files;
    for (const TextureMapToSave& map : maps)
        files.push_back(std::make_unique<MapBands>(map, bandRows, maps.size() == 1 ? ahead : 2));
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
    const auto written = [&](std::size_t count) {
        if (bandsSaved)
            bandsSaved(static_cast<float>(count) / static_cast<float>(jobs.size()));
    };
    {
        BandWrites writes(writers, ahead);
        for (const Job& job : jobs) {
            MapBands& file = *files[job.map];
            writes.waitForRoom(written);
            std::shared_ptr<SurfaceData> band = file.going() ? file.bandFor(job.band) : nullptr;
            if (!band) {
                writes.skip();
                continue;
            }
            if (const std::optional<std::string> refusal = file.texture().bakeRows(*band, job.band * bandRows)) {
                const std::string heard = problem->last();
                file.refused(QString::fromStdString(heard.empty() ? *refusal : heard));
                writes.skip();
                continue;
            }
            writes.add(file, std::move(band));
        }
        writes.finish(written);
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
