/*
 * Drives libpng to write either the start of a PNG file or a whole one. Both public write calls go
 * through write, which opens the libraries, gathers the texts, creates a session and hands over to
 * writeWithLibpng. Errors inside libpng come back by longjmp to the setjmp there, and the state
 * shared with the callbacks tells write whether the device or libpng was the cause. The session
 * outlives the call, so the compression buffer size can be asked for afterwards.
 */
#include "image/png/PngLibpngWrite.h"

#include "image/codecs/DeviceRefusal.h"
#include "image/png/PngLibrary.h"

#include <QIODevice>

#include <csetjmp>
#include <vector>
#include <zlib.h>

namespace Zelk::Image::Codec {

using namespace Surfaces;

// What libpng's callbacks of a save reach through its io and error pointers.
struct PngWriteState
{
    QIODevice* device = nullptr;
    bool deviceFailed = false;
    char message[256] = {};
};

namespace {

void pngWriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* state = static_cast<PngWriteState*>(libpng().get_io_ptr(png));
    if (state->device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length)) {
        // Set before the error call, which does not return; write then reports the device's own
        // reason instead of this message.
        state->deviceFailed = true;
        libpng().error(png, "the device refused the bytes");
    }
}

// Must exist though it does nothing: given a null flush function, libpng's default may treat the
// io pointer as a FILE.
void pngFlush(png_structp) {}

// libpng requires its error handler not to return, so this one ends in a jump. The message is
// copied into the state first, cut to 255 characters and a terminator, for write to read after the
// jump.
void pngFail(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(libpng().get_error_ptr(png));
    qstrncpy(state->message, message ? message : "", sizeof state->message);
    libpng().longjmp(png, 1);
}

// Keeps warnings quiet; without a handler libpng prints them to stderr.
void pngWarn(png_structp, png_const_charp) {}

// libpng leaves through longjmp: nothing here may need a destructor. Without rows, it stops
// before the image data.
bool writeWithLibpng(png_structp png, png_infop info, uint32_t width, uint32_t height, const PngWriteLayout& layout,
                     const PngSettings& settings, const SaveMetadata& metadata, png_text* texts, int textCount,
                     const Surface* rows)
{
    // Armed before the other libpng calls here, since each of them may fail by jumping back to
    // this point, where setjmp then answers nonzero.
    if (setjmp(*libpng().set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
        return false;
    libpng().set_IHDR(png, info, width, height, layout.bitDepth, layout.colourType,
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
    // Writes the signature and the chunks set so far, so the profile, resolution and texts must be
    // set above.
    libpng().write_info(png, info);
    if (!rows)
        return true;
    // The transforms follow write_info because libpng checks filler and swap against the depth and
    // colour type it stores while writing the header.
    if (layout.blueFirst)
        libpng().set_bgr(png);
    // When writing, a filler after the colour means that each pixel's fourth sample is skipped;
    // the value 0 is not used.
    if (layout.stripAlpha)
        libpng().set_filler(png, 0, PNG_FILLER_AFTER);
    if (layout.bitDepth == 16)
        libpng().set_swap(png); // the file's samples are big-endian
    // Adam7 takes seven passes, and each is given all rows at full width; libpng picks the pixels
    // that belong to the pass.
    const int passes = settings.interlaced ? libpng().set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y)
            libpng().write_row(png, rows->row(y));
    libpng().write_end(png, info);
    return true;
}

} // namespace

QString pngDeviceFailure(const QIODevice& device)
{
    return QStringLiteral("PNG writer failed: %1").arg(deviceRefusal(device));
}

unsigned PngWriteLayout::fileChannels() const
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    // pngWriteLayout gives only grey, RGB and RGB with alpha, so this is the last of them. At 16
    // bits it makes 4 * 2 = 8 bytes a pixel.
    default: return 4;
    }
}

PngWriteLayout pngWriteLayout(SurfaceFormat format, bool keepsAlpha)
{
    PngWriteLayout layout;
    layout.blueFirst = isBGR(format);
    layout.bitDepth = format == PF_LUM16 || format == PF_RGB16 || format == PF_RGBA16 ? 16 : 8;
    if (format == PF_LUM8 || format == PF_LUM16)
        layout.colourType = PNG_COLOR_TYPE_GRAY;
    else if (!hasAlpha(format))
        layout.colourType = PNG_COLOR_TYPE_RGB;
    else {
        // The surface's rows keep their four channels either way; only the file's colour type
        // changes, and stripAlpha makes up the difference.
        layout.stripAlpha = !keepsAlpha;
        layout.colourType = keepsAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    }
    return layout;
}

// libpng keeps the address of state for its callbacks, so state has to live as long as png. The
// destructor's body runs before the members go, which keeps that order.
struct PngLibpngWrite::Session
{
    PngWriteState state;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Session()
    {
        // info is still null when only its creation failed; the writer must be released all the
        // same.
        if (png)
            libpng().destroy_write_struct(&png, info ? &info : nullptr);
    }
};

PngLibpngWrite::PngLibpngWrite(QIODevice* device, uint32_t width, uint32_t height, const PngWriteLayout& layout,
                               const PngSettings& settings, const SaveMetadata& metadata)
    : device_(device), width_(width), height_(height), layout_(layout), settings_(settings), metadata_(metadata)
{
}

// Defined here, where Session is complete, as the unique_ptr needs to delete it.
PngLibpngWrite::~PngLibpngWrite() = default;

bool PngLibpngWrite::writeStart()
{
    return write(nullptr);
}

bool PngLibpngWrite::writeInterlaced(const Surface& surface)
{
    return write(&surface);
}

std::size_t PngLibpngWrite::compressionBufferSize() const
{
    // Zero until a write has created the libpng writer.
    return session_ && session_->png ? libpng().get_compression_buffer_size(session_->png) : 0;
}

bool PngLibpngWrite::write(const Surface* interlacedRows)
{
    QString unavailable;
    // Has to succeed before the first libpng() call below, whose function pointers it makes
    // usable.
    if (!openPngWriteLibraries(unavailable)) {
        failure_ = QStringLiteral("PNG writer unavailable: %1").arg(unavailable);
        return false;
    }
    // Texts as international text, uncompressed: the description first, then the XMP packet.
    std::vector<png_text> texts;
    // The entries point into this object's own metadata_, which must stay unchanged until libpng
    // has written them. A text holding a NUL byte ends there, as its length is taken by qstrlen.
    const auto addText = [&texts](const char* key, QByteArray& text) {
        png_text entry{};
        entry.compression = PNG_ITXT_COMPRESSION_NONE;
        entry.key = const_cast<char*>(key);
        entry.text = text.data();
        entry.itxt_length = size_t(qstrlen(text.constData()));
        texts.push_back(entry);
    };
    if (!metadata_.description.isEmpty())
        addText("Description", metadata_.description);
    if (!metadata_.xmp.isEmpty())
        addText("XML:com.adobe.xmp", metadata_.xmp);

    session_ = std::make_unique<Session>();
    Session& session = *session_;
    session.state.device = device_;
    session.png = libpng().create_write_struct(PNG_LIBPNG_VER_STRING, &session.state, pngFail, pngWarn);
    if (session.png)
        session.info = libpng().create_info_struct(session.png);
    // Covers both failures, since info is not created without a writer.
    if (!session.info) {
        failure_ = QStringLiteral("PNG writer refused the image: no memory for libpng");
        return false;
    }
    libpng().set_write_fn(session.png, &session.state, pngWriteBytes, pngFlush);
    // texts belongs to this frame, not to the one a longjmp abandons, so it is still destroyed
    // after an error.
    if (writeWithLibpng(session.png, session.info, width_, height_, layout_, settings_, metadata_, texts.data(),
                        int(texts.size()), interlacedRows))
        return true;
    failure_ = session.state.deviceFailed
                   ? pngDeviceFailure(*device_)
                   : QStringLiteral("PNG writer refused the image: %1").arg(QString::fromUtf8(session.state.message));
    return false;
}

} // namespace Zelk::Image::Codec
