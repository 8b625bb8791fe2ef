#include "image/png/PngRowWriter.h"

#include "image/png/PngBandDeflate.h"
#include "image/png/PngFileRows.h"
#include "image/png/PngIdatChunks.h"
#include "image/png/PngImageData.h"
#include "image/png/PngLibpngWrite.h"
#include "image/png/ZlibLibrary.h"
#include "core/threads/PoolTasks.h"

#include <QIODevice>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Zelk::Image::Codec {

using namespace Surfaces;

// The writer's parts, named apart so that PngRowWriter::Image may hold them: the band
// strategies (PngBandDeflate.h), the rows made the file's (PngFileRows.h), the chunks
// (PngIdatChunks.h), and here the save's rows, regions in flight and the order they are written.
namespace RowWriting {

// Lent rows lie on this many bytes where their offset in the packed image does.
constexpr std::size_t rowsPlaceAlignment = 64;

// A full region's work on the pool: at the default compression its bands, after its
// choice (task 0, unless every region's choice is a task of its own ahead of all bands), at a
// zlib level its bands. Its rows are held until every task has read them. Its tasks are its
// own, or for a whole image, from firstTask on, the image's.
struct RegionWork
{
    uint32_t region = 0;
    const RegionRows* rows = nullptr;
    std::vector<DeflatedBand> bands;
    unsigned taskCount = 0;
    unsigned choiceTasks = 0; // 1 where task 0 is the region's choice
    // under the writer's mutex
    unsigned readers = 0; // tasks that may still read the rows
    unsigned finished = 0;
    std::vector<char> started;
    Core::PoolTasks* tasks = nullptr;
    unsigned firstTask = 0;
    std::unique_ptr<Core::PoolTasks> ownTasks; // last: its end waits for the tasks
};

constexpr uint32_t noRegion = UINT32_MAX;

// One save's rows, regions in flight and image data written so far.
struct RowImage
{
    RowImage(QIODevice* device, const ImageData& data);
    // The rows of PngRowWriter::addRows and addImage, and its finish; false with the reason in
    // failure.
    bool addRows(const uint8_t* rows, std::size_t stride, uint32_t count, QString& failure);
    uint8_t* rowsPlace(uint32_t first, uint32_t count);
    bool addImage(const uint8_t* rows, std::size_t stride, QString& failure);
    bool finish(QString& failure);

    QIODevice* device = nullptr;
    ImageData data;
    std::vector<RegionRows> buffers; // region k's rows in buffers[k % buffers.size()]
    std::vector<uint32_t> bufferRegion;
    // Whether the buffer's region still waits for the rows before it that its window needs:
    // taken for rows lent ahead while the region before was filling.
    std::vector<char> windowPending;
    // The last rows given that the next region's window and first filter need, kept as given
    // before its band may filter them over themselves; tails[tail] is current.
    std::array<RegionRows, 2> tails;
    unsigned tail = 0;
    RegionRows wholeImage; // addImage's rows, where they lie
    std::vector<RegionOnce> choices; // at the default compression, a region's
    uint32_t nextRow = 0;
    uint32_t filling = 0; // the region the next rows go to
    bool finished = false;

    // The image data as it is written.
    IdatChunks idat;
    bool anyBand = false;
    uLong adler = 1;

    std::mutex mutex;
    std::condition_variable rowsReleased;
    std::deque<std::unique_ptr<RegionWork>> inFlight; // ended after imageTasks, waiting for theirs
    // addImage's tasks: every region's choice, then every region's bands, one pool queue, so
    // that a region of one band is not left to the waiting thread. Last: ended first.
    std::unique_ptr<Core::PoolTasks> imageTasks;

    void runTask(RegionWork& work, unsigned task);
    void takeBuffer(uint32_t region);
    void copyWindow(uint32_t region);
    void keepTail(const RegionRows& rows, const PngBand& region);
    void waitRowsReleased(RegionWork& work);
    std::unique_ptr<RegionWork> regionWork(uint32_t region, const RegionRows& rows, bool choiceTask) const;
    bool writeDone(bool all, QString& failure);
    bool writeRegion(RegionWork& work, QString& failure);
};

void RowImage::runTask(RegionWork& work, unsigned task)
{
    {
        std::lock_guard lock(mutex);
        work.started[task] = 1;
    }
    bool reading = true;
    const auto rowsRead = [&] {
        if (!std::exchange(reading, false))
            return;
        {
            std::lock_guard lock(mutex);
            --work.readers;
        }
        rowsReleased.notify_all();
    };
    // Also when a band throws: the writer may be waiting for the rows.
    const struct TaskEnd
    {
        RowImage& image;
        RegionWork& work;
        const std::function<void()> rowsRead;
        ~TaskEnd()
        {
            rowsRead();
            std::lock_guard lock(image.mutex);
            ++work.finished;
        }
    } taskEnd{*this, work, rowsRead};
    runRegionTask(data, *work.rows, work.region, task, work.choiceTasks, choices, work.bands, rowsRead);
}

// Waits until no task of a region reads its rows any more, running here those nobody has
// started (all of them where the pool holds its tasks for the waiting thread).
void RowImage::waitRowsReleased(RegionWork& work)
{
    for (;;) {
        std::unique_lock lock(mutex);
        if (work.readers == 0)
            return;
        const auto unstarted = std::find(work.started.begin(), work.started.end(), 0);
        if (unstarted == work.started.end()) {
            rowsReleased.wait(lock, [&] { return work.readers == 0; });
            return;
        }
        lock.unlock();
        work.tasks->wait(work.firstTask + unsigned(unstarted - work.started.begin()));
    }
}

// Makes a region's buffer ready for its rows once the region that held it before is done with
// it (nothing where it is already), the rows before it that its window needs copied in from
// the tail once they have all been given.
void RowImage::takeBuffer(uint32_t region)
{
    const std::size_t at = region % buffers.size();
    if (bufferRegion[at] == region)
        return;
    RegionRows& rows = buffers[at];
    const uint32_t previous = bufferRegion[at];
    if (previous != noRegion)
        for (const auto& work : inFlight)
            if (work->region == previous)
                waitRowsReleased(*work);
    const PngBand& band = data.bands.regions[region];
    if (!rows.copied.bytes) {
        rows.copied = GrowingBuffer(buffers.size() == 1); // see GrowingBuffer
        rows.filteredOver = data.filtersRowsOver();
        rows.linesInPlace = data.makesLinesInPlace();
        rows.stride = rows.filteredOver ? data.lineBytes : data.rowBytes;
        grownBuffer(rows.copied,
                    std::size_t(data.mostRegionRows()) * (rows.linesInPlace ? data.lineBytes : rows.stride) +
                        rowsPlaceAlignment);
    }
    rows.first = band.first - data.windowRowsBefore(band.first);
    rows.lead = rows.filteredOver ? 1 : std::size_t(rows.first) * rows.stride % rowsPlaceAlignment;
    rows.base = rows.copiedRow(rows.first);
    bufferRegion[at] = region;
    windowPending[at] = 1;
    if (nextRow >= band.first)
        copyWindow(region);
}

void RowImage::copyWindow(uint32_t region)
{
    const std::size_t at = region % buffers.size();
    if (!std::exchange(windowPending[at], 0))
        return;
    const RegionRows& rows = buffers[at];
    for (uint32_t y = rows.first; y < data.bands.regions[region].first; ++y)
        std::memcpy(rows.copiedRow(y), tails[tail].row(y), data.rowBytes);
}

// Keeps the rows given last that the next region's window needs, from a full region's rows and,
// where it is shorter than they are, the tail before.
void RowImage::keepTail(const RegionRows& rows, const PngBand& region)
{
    if (region.last == data.height)
        return;
    const RegionRows& before = tails[tail];
    RegionRows& kept = tails[tail ^ 1];
    const uint32_t first = region.last - data.windowRowsBefore(region.last);
    kept.base = grownBuffer(kept.copied, std::max<std::size_t>(1, std::size_t(region.last - first) * data.rowBytes));
    kept.stride = data.rowBytes;
    kept.first = first;
    for (uint32_t y = first; y < region.last; ++y)
        std::memcpy(kept.copiedRow(y), y >= region.first ? rows.row(y) : before.row(y), data.rowBytes);
    tail ^= 1;
}

std::unique_ptr<RegionWork> RowImage::regionWork(uint32_t region, const RegionRows& rows, bool choiceTask) const
{
    auto work = std::make_unique<RegionWork>();
    work->region = region;
    work->rows = &rows;
    work->choiceTasks = data.libdeflateBands && choiceTask ? 1 : 0;
    work->taskCount = regionTaskCount(data, region, work->choiceTasks);
    work->bands.resize(work->taskCount - work->choiceTasks);
    work->readers = work->taskCount;
    work->started.assign(work->taskCount, 0);
    return work;
}

// Writes a region's bands in order, each freed once written.
bool RowImage::writeRegion(RegionWork& work, QString& failure)
{
    for (unsigned task = 0; task < work.taskCount; ++task)
        work.tasks->wait(work.firstTask + task);
    for (DeflatedBand& band : work.bands) {
        if (!band.failure.isEmpty()) {
            failure = QStringLiteral("PNG writer failed on the image data: %1").arg(band.failure);
            return false;
        }
        if (band.size == 0)
            continue; // an index past its region's bands
        adler = anyBand ? zlib().adler32_combine(adler, band.adler, z_off_t(band.size)) : band.adler;
        anyBand = true;
        if (!idat.append(band.bytes.data(), band.bytes.size())) {
            failure = pngDeviceFailure(*device);
            return false;
        }
        band = DeflatedBand();
    }
    return true;
}

// Writes the regions whose tasks have all ended, in order (with `all`, every region, waiting).
bool RowImage::writeDone(bool all, QString& failure)
{
    while (!inFlight.empty()) {
        RegionWork& work = *inFlight.front();
        if (!all) {
            std::lock_guard lock(mutex);
            if (work.finished < work.taskCount)
                return true;
        }
        if (!writeRegion(work, failure))
            return false;
        inFlight.pop_front();
    }
    return true;
}

RowImage::RowImage(QIODevice* device, const ImageData& data)
    : device(device), data(data), idat(device, data.chunkBytes, data.dataSize)
{
    // Rows filtered over themselves or made lines where they lie are held until deflated: a
    // third region lets two deflate while the next fills, as rows copied for their bands let
    // them on three CPUs (with two buffers the 4096 x 4096 levels and blur on three CPUs took
    // 1.07 and 1.10 times as long). On one thread the waiting thread runs a region's band when
    // it needs its buffer: one buffer does for rows filtered over themselves, the band deflated
    // when the next region's first rows come, where a second was 16 MiB more of fresh pages and
    // peak with no thread to deflate beside the filling; rows made lines keep two (one, on
    // small pages, took 1.13 times as long at 2048 x 2048).
    const QThreadPool* pool = Core::programThreadPool();
    const bool severalThreads = pool && pool->maxThreadCount() > 1;
    const bool heldUntilDeflated = data.filtersRowsOver() || data.makesLinesInPlace();
    buffers.resize(severalThreads && heldUntilDeflated ? 3 : !severalThreads && data.filtersRowsOver() ? 1 : 2);
    bufferRegion.assign(buffers.size(), noRegion);
    windowPending.assign(buffers.size(), 0);
    if (data.libdeflateBands) {
        choices = std::vector<RegionOnce>(data.bands.regions.size());
        const uint8_t header[2] = {0x78, 0x9C}; // deflate, 32 KiB window, the default compression
        // Two bytes into the first, empty chunk of libpng's compression buffer (8 KiB, never
        // under 6 bytes): no chunk is full, so nothing reaches the device and nothing can fail.
        (void)idat.append(header, sizeof header);
    }
}

bool RowImage::addRows(const uint8_t* rows, std::size_t stride, uint32_t count, QString& failure)
{
    if (finished || count > data.height - nextRow) {
        failure = QStringLiteral("PNG writer was given more rows than the image's %1").arg(data.height);
        return false;
    }
    while (count > 0) {
        takeBuffer(filling);
        const PngBand& region = data.bands.regions[filling];
        const uint32_t rowsHere = std::min(count, region.last - nextRow);
        RegionRows& buffer = buffers[filling % buffers.size()];
        if (rows == buffer.copiedRow(nextRow) && stride == data.rowBytes && !buffer.filteredOver)
            rows += stride * rowsHere; // written where rowsPlace lent them
        else
            for (uint32_t y = nextRow; y < nextRow + rowsHere; ++y, rows += stride)
                fileRow(rows, data.width, data.givenPixelBytes, data.layout, buffer.copiedRow(y));
        nextRow += rowsHere, count -= rowsHere;
        if (nextRow == region.last) {
            keepTail(buffer, region);
            if (filling + 1 < data.bands.regions.size() && bufferRegion[(filling + 1) % buffers.size()] == filling + 1)
                copyWindow(filling + 1);
            if (data.libdeflateBands)
                choices[filling].rows = &buffer;
            auto work = regionWork(filling++, buffer, true);
            RegionWork& started = *work;
            work->ownTasks =
                std::make_unique<Core::PoolTasks>([this, &started](unsigned task) { runTask(started, task); });
            work->tasks = work->ownTasks.get();
            inFlight.push_back(std::move(work));
            started.tasks->start(started.taskCount);
            if (!writeDone(false, failure))
                return false;
        }
    }
    return true;
}

// Rows given in order that are the file's are copied into a region's buffer packed, a row
// apart: the caller may write them there itself. Lent for the region filling and the next
// (whose buffer the region before that then gives up), not where rows are filtered over
// themselves (a line apart).
uint8_t* RowImage::rowsPlace(uint32_t first, uint32_t count)
{
    if (finished || count == 0 || first < nextRow || count > data.height - first || data.filtersRowsOver() ||
        !givenRowsAreFileRows(data.layout, data.givenPixelBytes) || buffers.size() < 2)
        return nullptr;
    uint32_t region = filling;
    if (first >= data.bands.regions[region].last)
        ++region;
    if (region >= data.bands.regions.size() || first < data.bands.regions[region].first ||
        first + count > data.bands.regions[region].last)
        return nullptr;
    takeBuffer(filling);
    takeBuffer(region);
    return buffers[region % buffers.size()].copiedRow(first);
}

// Every region's choice is queued before any band, so that on several threads the choices run
// side by side instead of each region's holding its bands up in turn.
bool RowImage::addImage(const uint8_t* rows, std::size_t stride, QString& failure)
{
    if (finished || nextRow > 0) {
        failure = QStringLiteral("PNG writer was given a whole image after rows");
        return false;
    }
    wholeImage.base = rows;
    wholeImage.stride = stride;
    wholeImage.fileRows = givenRowsAreFileRows(data.layout, data.givenPixelBytes);
    nextRow = data.height;
    const uint32_t regions = uint32_t(data.bands.regions.size());
    const unsigned choiceCount = data.libdeflateBands ? regions : 0;
    std::vector<std::pair<RegionWork*, unsigned>> bandTasks; // after the choices
    for (uint32_t region = 0; region < regions; ++region) {
        if (data.libdeflateBands)
            choices[region].rows = &wholeImage;
        inFlight.push_back(regionWork(region, wholeImage, false));
        RegionWork& work = *inFlight.back();
        work.firstTask = choiceCount + unsigned(bandTasks.size());
        for (unsigned task = 0; task < work.taskCount; ++task)
            bandTasks.emplace_back(&work, task);
    }
    imageTasks = std::make_unique<Core::PoolTasks>([this, choiceCount, bandTasks](unsigned task) {
        if (task < choiceCount)
            choiceOf(data, choices, task);
        else
            runTask(*bandTasks[task - choiceCount].first, bandTasks[task - choiceCount].second);
    });
    for (const auto& work : inFlight)
        work->tasks = imageTasks.get();
    imageTasks->start(choiceCount + unsigned(bandTasks.size()));
    return true;
}

bool RowImage::finish(QString& failure)
{
    if (std::exchange(finished, true)) {
        failure = QStringLiteral("PNG writer was finished twice");
        return false;
    }
    if (nextRow < data.height) {
        failure = QStringLiteral("PNG writer was given %1 of the image's %2 rows").arg(nextRow).arg(data.height);
        return false;
    }
    if (!writeDone(true, failure))
        return false;
    bool ok = true;
    if (data.zlibBands > 1 || data.libdeflateBands) {
        const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
        ok = idat.append(trailer, sizeof trailer);
    }
    if (!(ok && idat.flush() && writeChunk(device, "IEND", nullptr, 0))) {
        failure = pngDeviceFailure(*device);
        return false;
    }
    return true;
}

} // namespace RowWriting

struct PngRowWriter::Image : RowWriting::RowImage
{
    using RowImage::RowImage;
};

PngRowWriter::PngRowWriter(QIODevice* device, uint32_t width, uint32_t height, SurfaceFormat format, bool keepsAlpha,
                           const PngSettings& settings, const SaveMetadata& metadata)
{
    if (!device || width == 0 || height == 0) {
        fail(QStringLiteral("PNG writer was given no device or no pixels"));
        return;
    }
    if (!pngWritesFormat(format) || !streams(settings)) {
        fail(QStringLiteral("PNG writer cannot stream rows of this format or interlaced rows"));
        return;
    }
    const PngWriteLayout layout = pngWriteLayout(format, keepsAlpha);
    PngLibpngWrite start(device, width, height, layout, settings, metadata);
    if (!start.writeStart()) {
        fail(start.failure());
        return;
    }
    guarded([&] {
        image_ = std::make_unique<Image>(
            device, RowWriting::imageDataOf(width, height, format, layout, settings, start.compressionBufferSize()));
        return true;
    });
}

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::streams(const PngSettings& settings)
{
    return !settings.interlaced;
}

bool PngRowWriter::fail(const QString& reason)
{
    if (!failed_) {
        failed_ = true;
        failure_ = reason;
    }
    return false;
}

bool PngRowWriter::guarded(const std::function<bool()>& step)
{
    if (failed_)
        return false;
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("PNG writer failed on the image data: no memory for the filtered rows"));
    } catch (const std::exception& error) {
        return fail(QStringLiteral("PNG writer failed on the image data: %1").arg(QString::fromUtf8(error.what())));
    }
}

bool PngRowWriter::addRows(const uint8_t* rows, std::size_t stride, uint32_t count)
{
    return guarded([&] {
        QString failure;
        return image_->addRows(rows, stride, count, failure) || fail(failure);
    });
}

uint8_t* PngRowWriter::rowsPlace(uint32_t first, uint32_t count)
{
    uint8_t* place = nullptr;
    guarded([&] {
        place = image_->rowsPlace(first, count);
        return true;
    });
    return place;
}

bool PngRowWriter::addImage(const uint8_t* rows, std::size_t stride)
{
    return guarded([&] {
        QString failure;
        return image_->addImage(rows, stride, failure) || fail(failure);
    });
}

bool PngRowWriter::finish()
{
    return guarded([&] {
        QString failure;
        return image_->finish(failure) || fail(failure);
    });
}

} // namespace Zelk::Image::Codec
