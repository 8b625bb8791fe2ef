#include "image/PngWriter.h"

#include "image/PngLibrary.h"
#include "image/PngRowFilter.h"

#include <QDebug>
#include <QIODevice>
#include <QRunnable>
#include <QThreadPool>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace Zelk::Image::Codec {

using namespace Surfaces;

namespace {

struct PngWriteState
{
    QIODevice* device = nullptr;
    bool deviceFailed = false;
    char message[256] = {};
};

void pngWriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWriteState*>(libpng().get_io_ptr(png));
    if (state->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        state->deviceFailed = true;
        libpng().error(png, "the device refused the bytes");
    }
}

void pngFlush(png_structp) {}

void pngFail(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(libpng().get_error_ptr(png));
    qstrncpy(state->message, message ? message : "", sizeof state->message);
    libpng().longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

struct PngLayout
{
    int colourType = 0;
    int bitDepth = 8;
    bool stripAlpha = false; // four channels in the surface, three in the file
    bool blueFirst = false;

    unsigned fileChannels() const
    {
        switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_RGB: return 3;
        default: return 4;
        }
    }
    unsigned filePixelBytes() const { return fileChannels() * unsigned(bitDepth / 8); }
};

PngLayout pngLayoutOf(const Surface& surface)
{
    const SurfaceFormat format = surface.desc.pixelFormat;
    PngLayout layout;
    layout.blueFirst = isBGR(format);
    switch (format) {
    case PF_LUM8: layout.colourType = PNG_COLOR_TYPE_GRAY; break;
    case PF_LUM16: layout.colourType = PNG_COLOR_TYPE_GRAY, layout.bitDepth = 16; break;
    case PF_RGB8:
    case PF_BGR8: layout.colourType = PNG_COLOR_TYPE_RGB; break;
    case PF_RGB16: layout.colourType = PNG_COLOR_TYPE_RGB, layout.bitDepth = 16; break;
    case PF_RGBA16: layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA, layout.bitDepth = 16; break;
    default: // 8-bit four channels: an alpha that says nothing is left out
        layout.stripAlpha = !surface.hasNonOpaqueAlpha();
        layout.colourType = layout.stripAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    }
    return layout;
}

// The file's bytes of one surface row, as libpng's write transforms make them: alpha left
// out, blue and red swapped back, 16-bit samples big-endian.
void fileRow(const Surface& surface, uint32_t y, const PngLayout& layout, uint8_t* out)
{
    const uint32_t width = surface.desc.width;
    const unsigned sampleBytes = unsigned(layout.bitDepth / 8);
    const unsigned channels = layout.fileChannels();
    const unsigned pixelBytes = getBytesPerPixel(surface.desc.pixelFormat);
    const uint8_t* in = surface.row(y);
    if (sampleBytes == 1 && !layout.stripAlpha && !layout.blueFirst) {
        std::memcpy(out, in, std::size_t(width) * channels);
    } else if (sampleBytes == 1 && channels == 3) {
        const unsigned red = layout.blueFirst ? 2 : 0;
        for (uint32_t x = 0; x < width; ++x, in += pixelBytes, out += 3) {
            out[0] = in[red];
            out[1] = in[1];
            out[2] = in[2 - red];
        }
    } else {
        for (uint32_t x = 0; x < width; ++x, in += pixelBytes)
            for (unsigned c = 0; c < channels; ++c) {
                const uint8_t* sample = in + (layout.blueFirst && c < 3 ? 2 - c : c) * sampleBytes;
                if (sampleBytes == 2)
                    *out++ = sample[1];
                *out++ = sample[0];
            }
    }
}

// The image data of a non-interlaced file, compressed as libpng's own row writer does it.
struct ImageData
{
    const Surface* surface = nullptr;
    PngLayout layout;
    unsigned filters = 0;
    std::size_t rowBytes = 0;
    std::size_t dataSize = 0; // filtered rows with their type bytes
    uint32_t rowsPerTask = 1;
    unsigned workers = 1;
    std::size_t chunkBytes = 0; // libpng's compression buffer: one IDAT chunk each
    int level = PNG_Z_DEFAULT_COMPRESSION;
    int windowBits = 15;
    int strategy = PNG_Z_DEFAULT_STRATEGY;
};

// Tasks 0 .. count - 1 of a body on the program's thread pool, which the caller waits for:
// tasks the pool has not started by then run on the waiting thread, so a busy pool (or a wait
// on one of its own threads) never holds the wait up. The pool's threads stay between images:
// a thread started and ended per task cost its creation and, at its end, the release of its
// stack, which interrupts every core running the program.
class PoolTasks
{
public:
    explicit PoolTasks(std::function<void(unsigned)> body) : body_(std::move(body)) {}
    PoolTasks(const PoolTasks&) = delete;
    PoolTasks& operator=(const PoolTasks&) = delete;
    ~PoolTasks() { join(); }

    void start(unsigned count)
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (unsigned index = 0; index < count; ++index) {
            tasks_.push_back(std::make_unique<Task>(*this, index));
            tasks_.back()->setAutoDelete(false);
            if (pool)
                pool->start(tasks_.back().get());
            else
                tasks_.back()->run(); // no pool while the program ends
        }
    }

    // Rethrows what a task threw (no memory for its rows), once all have ended.
    void wait()
    {
        join();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    struct Task final : QRunnable
    {
        Task(PoolTasks& owner, unsigned index) : owner(owner), index(index) {}
        void run() override
        {
            std::exception_ptr failure;
            try {
                owner.body_(index);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(owner.mutex_);
            if (failure && !owner.failure_)
                owner.failure_ = failure;
            ++owner.finished_;
            owner.finishedAll_.notify_all();
        }
        PoolTasks& owner;
        unsigned index;
    };

    void join()
    {
        if (QThreadPool* pool = QThreadPool::globalInstance())
            for (const auto& task : tasks_)
                if (pool->tryTake(task.get()))
                    task->run();
        std::unique_lock lock(mutex_);
        finishedAll_.wait(lock, [this] { return finished_ == tasks_.size(); });
    }

    std::function<void(unsigned)> body_;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::mutex mutex_;
    std::condition_variable finishedAll_;
    std::size_t finished_ = 0;
    std::exception_ptr failure_;
};

// Filters rows [first, last) into out, tasks of rowsPerTask rows on the thread pool and here:
// each row depends only on itself and the row above, so the bytes do not depend on the split.
void filterRows(const ImageData& data, uint32_t first, uint32_t last, uint8_t* out)
{
    const auto task = [&data, first, out](uint32_t from, uint32_t to) {
        std::vector<uint8_t> above(data.rowBytes), row(data.rowBytes);
        if (from > 0)
            fileRow(*data.surface, from - 1, data.layout, above.data());
        for (uint32_t y = from; y < to; ++y) {
            fileRow(*data.surface, y, data.layout, row.data());
            filterPngRow(row.data(), y > 0 ? above.data() : nullptr, data.rowBytes, data.layout.filePixelBytes(),
                         data.filters, out + std::size_t(y - first) * (data.rowBytes + 1));
            std::swap(above, row);
        }
    };
    const uint32_t tasks = (last - first + data.rowsPerTask - 1) / data.rowsPerTask;
    PoolTasks others([&](unsigned index) {
        const uint32_t from = first + (index + 1) * data.rowsPerTask;
        task(from, std::min(last, from + data.rowsPerTask));
    });
    others.start(tasks > 0 ? tasks - 1 : 0);
    task(first, std::min(last, first + data.rowsPerTask));
    others.wait();
}

// The zlib header with the window size libpng writes for small images (RFC 1950's CINFO
// lowered to the smallest window holding the data, FCHECK recomputed).
void lowerWindowInHeader(uint8_t* header, std::size_t dataSize)
{
    unsigned cmf = header[0];
    if (dataSize > 16384 || (cmf & 0x0F) != 8 || (cmf & 0xF0) > 0x70)
        return;
    unsigned info = cmf >> 4;
    unsigned half = 1u << (info + 7);
    if (dataSize > half)
        return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && dataSize <= half);
    cmf = (cmf & 0x0F) | (info << 4);
    header[0] = uint8_t(cmf);
    unsigned flags = header[1] & 0xE0u;
    flags += 0x1F - ((cmf << 8) + flags) % 0x1F;
    header[1] = uint8_t(flags);
}

bool writeChunk(QIODevice* device, const char type[4], const uint8_t* bytes, std::size_t size)
{
    const auto bigEndian = [](uint32_t v) {
        return std::array<char, 4>{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0)
        crc = crc32(crc, bytes, uInt(size));
    const auto length = bigEndian(uint32_t(size)), check = bigEndian(uint32_t(crc));
    return device->write(length.data(), 4) == 4 && device->write(type, 4) == 4 &&
           (size == 0 || device->write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size)) &&
           device->write(check.data(), 4) == 4;
}

// Feeds zlib the filtered rows one at a time (then the finish), writing an IDAT chunk each
// time the compression buffer fills and the rest at the end: the calls and chunk sizes of
// libpng's row writer, so the file is byte for byte the one it writes. The next wave of
// rows is filtered while this one is compressed.
bool writeImageData(QIODevice* device, const ImageData& data, QString& failure)
{
    z_stream stream{};
    if (deflateInit2(&stream, data.level, Z_DEFLATED, data.windowBits, 8, data.strategy) != Z_OK) {
        failure = QStringLiteral("zlib refused its settings");
        return false;
    }
    // Also when filtering the rows runs out of memory.
    const struct StreamEnd
    {
        z_stream* stream;
        ~StreamEnd() { deflateEnd(stream); }
    } streamEnd{&stream};
    const uint32_t height = data.surface->desc.height;
    const uint32_t wave = data.rowsPerTask * data.workers;
    const std::size_t waveBytes = std::size_t(wave) * (data.rowBytes + 1);
    std::vector<uint8_t> output(data.chunkBytes), current(waveBytes), next(waveBytes);
    stream.next_out = output.data();
    stream.avail_out = uInt(output.size());
    bool firstChunk = true, ok = true;
    const auto flushChunk = [&](std::size_t size) {
        if (firstChunk)
            lowerWindowInHeader(output.data(), data.dataSize);
        firstChunk = false;
        ok = ok && (size == 0 || writeChunk(device, "IDAT", output.data(), size));
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
    };
    const auto compress = [&](const uint8_t* input, std::size_t length, int flush) {
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = uInt(length);
        for (;;) {
            const int result = deflate(&stream, flush);
            if (stream.avail_out == 0) {
                flushChunk(output.size());
                if (result == Z_OK && flush != Z_NO_FLUSH)
                    continue;
            }
            if (result == Z_OK && stream.avail_in != 0)
                continue;
            if (result == Z_OK && flush == Z_NO_FLUSH)
                return ok;
            if (result == Z_STREAM_END && flush == Z_FINISH) {
                flushChunk(output.size() - stream.avail_out);
                return ok;
            }
            failure = QString::fromUtf8(stream.msg ? stream.msg : "zlib failed on the image data");
            return false;
        }
    };
    filterRows(data, 0, std::min(height, wave), current.data());
    for (uint32_t first = 0; first < height && ok; first += wave) {
        const uint32_t last = std::min(height, first + wave);
        PoolTasks ahead([&, last](unsigned) { filterRows(data, last, std::min(height, last + wave), next.data()); });
        if (last < height)
            ahead.start(1);
        for (uint32_t y = first; y < last && ok; ++y)
            ok = compress(current.data() + std::size_t(y - first) * (data.rowBytes + 1), data.rowBytes + 1,
                          Z_NO_FLUSH);
        ahead.wait();
        std::swap(current, next);
    }
    ok = ok && compress(nullptr, 0, Z_FINISH);
    ok = ok && writeChunk(device, "IEND", nullptr, 0);
    if (!ok && failure.isEmpty())
        failure = QStringLiteral("the device refused the bytes");
    return ok;
}

// Settles the image data of a non-interlaced file as libpng would compress it: its filters
// for this size, its zlib parameters (level, 15-bit window lowered for small images, memory
// level 8, strategy) and its compression buffer size.
ImageData imageDataOf(png_structp png, const Surface& surface, const PngLayout& layout, const PngSettings& settings)
{
    const bool grey8 = layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8;
    const uint32_t width = surface.desc.width, height = surface.desc.height;
    ImageData data;
    data.surface = &surface;
    data.layout = layout;
    data.filters = pngFiltersFor(grey8 ? unsigned(PngFilterAll) : PngFilterNone | PngFilterSub | PngFilterPaeth,
                                 width, height);
    data.rowBytes = std::size_t(width) * layout.filePixelBytes();
    data.dataSize = (data.rowBytes + 1) * height;
    // Threads only pay off past a few hundred kilobytes of rows.
    constexpr std::size_t taskBytes = std::size_t(256) << 10;
    data.rowsPerTask = uint32_t(std::clamp<std::size_t>(taskBytes / (data.rowBytes + 1), 1, height));
    data.workers = data.dataSize < 2 * taskBytes ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    data.chunkBytes = libpng().get_compression_buffer_size(png);
    if (data.dataSize <= 16384)
        for (unsigned half = 1u << (data.windowBits - 1); data.dataSize + 262 <= half; half >>= 1)
            --data.windowBits;
    data.strategy = grey8 ? Z_DEFAULT_STRATEGY
                    : data.filters != PngFilterNone ? PNG_Z_DEFAULT_STRATEGY
                                                    : PNG_Z_DEFAULT_NOFILTER_STRATEGY;
    if (settings.compressionLevel >= 0)
        data.level = settings.compressionLevel;
    return data;
}

// libpng leaves through longjmp: nothing here may need a destructor.
bool writeWithLibpng(png_structp png, png_infop info, const Surface& surface, const PngLayout& layout,
                     const PngSettings& settings, const SaveMetadata& metadata, png_text* texts, int textCount,
                     bool headerOnly)
{
    if (setjmp(*libpng().set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
        return false;
    const uint32_t height = surface.desc.height;
    libpng().set_IHDR(png, info, surface.desc.width, height, layout.bitDepth, layout.colourType,
                 settings.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The row filters and zlib strategy our PNG files always had: for 8-bit grey libpng's
    // choice among all five filters with zlib's default strategy, for every other layout its
    // choice among None, Sub and Paeth with libpng's own strategy for filtered rows.
    if (layout.colourType == PNG_COLOR_TYPE_GRAY && layout.bitDepth == 8)
        libpng().set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    else
        libpng().set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    if (settings.compressionLevel >= 0)
        libpng().set_compression_level(png, settings.compressionLevel);
    if (!metadata.iccProfile.isEmpty())
        libpng().set_iCCP(png, info, "Embedded Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(metadata.iccProfile.constData()),
                     png_uint_32(metadata.iccProfile.size()));
    if (metadata.xPixelsPerMeter > 0 && metadata.yPixelsPerMeter > 0)
        libpng().set_pHYs(png, info, metadata.xPixelsPerMeter, metadata.yPixelsPerMeter, PNG_RESOLUTION_METER);
    if (textCount > 0)
        libpng().set_text(png, info, texts, textCount);
    libpng().write_info(png, info);
    if (layout.blueFirst)
        libpng().set_bgr(png);
    if (layout.stripAlpha)
        libpng().set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.bitDepth == 16)
        libpng().set_swap(png); // the file's samples are big-endian
    if (headerOnly)
        return true; // the image data follows through writeImageData
    const int passes = settings.interlaced ? libpng().set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            libpng().write_row(png, surface.row(y));
    libpng().write_end(png, info);
    return true;
}

} // namespace

bool pngWritesFormat(SurfaceFormat format)
{
    switch (format) {
    case PF_RGBA8:
    case PF_BGRA8:
    case PF_RGB8:
    case PF_BGR8:
    case PF_LUM8:
    case PF_LUM16:
    case PF_RGB16:
    case PF_RGBA16: return true;
    default: return false;
    }
}

bool writePng(QIODevice* device, const Surface& surface, const PngSettings& settings, const SaveMetadata& metadata)
{
    if (!device || !surface.hasPixels() || !pngWritesFormat(surface.desc.pixelFormat))
        return false;
    const PngLayout layout = pngLayoutOf(surface);

    // Texts as international text, uncompressed: the description first, then the XMP packet.
    QByteArray description = metadata.description, xmp = metadata.xmp;
    std::vector<png_text> texts;
    const auto addText = [&texts](const char* key, QByteArray& text) {
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key);
        entry.text = text.data();
        entry.itxt_length = size_t(qstrlen(text.constData()));
        texts.push_back(entry);
    };
    if (!description.isEmpty())
        addText("Description", description);
    if (!xmp.isEmpty())
        addText("XML:com.adobe.xmp", xmp);

    QString unavailable;
    if (!pngLibrary(unavailable)) {
        qWarning().noquote() << QStringLiteral("PNG writer unavailable: %1").arg(unavailable);
        return false;
    }
    PngWriteState state;
    state.device = device;
    png_structp png = libpng().create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
    if (!png)
        return false;
    png_infop info = libpng().create_info_struct(png);
    // Without interlacing the image data is ours (rows filtered on several threads), the
    // chunks before it libpng's.
    const bool ownImageData = !settings.interlaced;
    bool written = false;
    if (info) {
        libpng().set_write_fn(png, &state, pngWriteBytes, pngFlush);
        written = writeWithLibpng(png, info, surface, layout, settings, metadata, texts.data(), int(texts.size()),
                                  ownImageData);
    }
    QString failure;
    if (written && ownImageData) {
        try {
            written = writeImageData(device, imageDataOf(png, surface, layout, settings), failure);
        } catch (const std::bad_alloc&) {
            written = false;
            failure = QStringLiteral("no memory for the filtered rows");
        }
    }
    libpng().destroy_write_struct(&png, info ? &info : nullptr);
    if (!failure.isEmpty()) {
        qWarning().noquote() << QStringLiteral("PNG writer failed on the image data: %1").arg(failure);
        return false;
    }
    if (!written && !state.deviceFailed)
        qWarning().noquote() << QStringLiteral("PNG writer refused the image: %1").arg(QString::fromUtf8(state.message));
    return written;
}

} // namespace Zelk::Image::Codec
