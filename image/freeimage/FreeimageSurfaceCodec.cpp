#include "image/freeimage/FreeimageSurfaceCodec.h"

#include "image/freeimage/DecodedImageSurface.h"
#include "image/freeimage/FreeImageIO.h"
#include "image/freeimage/FreeImageLibrary.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/codecs/DeviceRefusal.h"
#include "image/codecs/ImageLimits.h"
#include "image/png/PngReader.h"
#include "image/png/PngWriter.h"
#include "image/codecs/SaveMetadata.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "image/tga/TGAGrayscaleCodec.h"
#include "image/decoders/DecodeBudget.h"
#include "image/decoders/ImageReaders.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>
#include <QSizeF>
#include <QtEndian>

#include <algorithm>
#include <new>
#include <cstring>
#include <memory>
#include <mutex>

namespace Zelk::Image::Plugins {

using namespace Surfaces;
using Codec::FreeImageContext;
using Codec::FreeImageLibrary;
using Codec::fifFromExtension;
using Codec::freeImage;
using Codec::SurfaceCodecOptions;
using Codec::makeFreeImageIO;
using Codec::refusedWritesOnThisThread;

namespace {

// The codec refuses when FreeImage could not be loaded; the loader has logged why.
struct BitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const
    {
        if (bitmap)
            freeImage().Unload(bitmap);
    }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapDeleter>;

// The PNG stream at the device's position, read chunk by chunk up to its end chunk: what follows
// belongs to no image and is left unread (gigabytes of zeros after a valid image cost nothing).
// A cut stream is given as far as it goes, for the decoder to refuse; one longer than `limit`
// is not read here (empty), and FreeImage's loader, which reads as it decodes, takes it.
QByteArray readPngStream(QIODevice& device, qint64 limit)
{
    constexpr qint64 signatureBytes = 8;
    constexpr qint64 chunkHeadBytes = 8; // length and type
    constexpr qint64 crcBytes = 4;
    QByteArray stream = device.read(signatureBytes);
    for (;;) {
        const QByteArray head = device.read(chunkHeadBytes);
        stream += head;
        if (head.size() < chunkHeadBytes)
            return stream;
        const qint64 length = qFromBigEndian<quint32>(head.constData());
        if (stream.size() + length + crcBytes > limit)
            return {};
        if (!deviceCanHold(&device, uint64_t(length + crcBytes)))
            return stream; // a chunk the file cannot hold: cut
        stream += device.read(length + crcBytes);
        if (head.endsWith("IEND"))
            return stream;
    }
}

// Replaces the bitmap by a converted one; the old one is unloaded in any case.
void replaceBitmap(BitmapPtr& bitmap, FIBITMAP* converted)
{
    bitmap.reset(converted);
}

// FreeImage's own RGBF to RGBAF conversion clamps to [0, 1]: high-dynamic-range values
// must come through as stored.
FIBITMAP* widenRGBF(FIBITMAP* b)
{
    const unsigned width = freeImage().GetWidth(b);
    const unsigned height = freeImage().GetHeight(b);
    FIBITMAP* wide = freeImage().AllocateT(FIT_RGBAF, int(width), int(height), 128, 0, 0, 0);
    if (!wide)
        return nullptr;
    for (unsigned y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const FIRGBF*>(freeImage().GetScanLine(b, int(y)));
        auto* out = reinterpret_cast<FIRGBAF*>(freeImage().GetScanLine(wide, int(y)));
        for (unsigned x = 0; x < width; ++x)
            out[x] = {in[x].red, in[x].green, in[x].blue, 1.0f};
    }
    return wide;
}

struct ReadFormat
{
    SurfaceFormat pixelFormat = PF_UNKNOWN;
    AlphaFormat alphaFormat = AF_OPAQUE;
    uint32_t reserved = 0;
};

// Brings a decoded bitmap to a layout a surface can adopt; PF_UNKNOWN for unreadable types.
ReadFormat convertForReading(BitmapPtr& bitmap)
{
    FIBITMAP* b = bitmap.get();
    switch (freeImage().GetImageType(b)) {
    case FIT_BITMAP: {
        const FREE_IMAGE_COLOR_TYPE colour = freeImage().GetColorType(b);
        if (colour == FIC_MINISBLACK) {
            if (freeImage().GetBPP(b) != 8)
                replaceBitmap(bitmap, freeImage().ConvertTo8Bits(b));
            return {PF_LUM8, AF_OPAQUE};
        }
        const bool straight = colour == FIC_RGBALPHA || (colour == FIC_PALETTE && freeImage().IsTransparent(b));
        if (freeImage().GetBPP(b) != 32)
            replaceBitmap(bitmap, freeImage().ConvertTo32Bits(b));
        return {PF_BGRA8, straight ? AF_STRAIGHT : AF_OPAQUE};
    }
    case FIT_UINT16: return {PF_LUM16, AF_OPAQUE};
    case FIT_INT16: return {PF_LUM16, AF_OPAQUE, 2};
    case FIT_UINT32:
    case FIT_INT32:
        replaceBitmap(bitmap, freeImage().ConvertToType(b, FIT_FLOAT, TRUE));
        return {PF_LUM32F, AF_OPAQUE};
    case FIT_FLOAT: return {PF_LUM32F, AF_OPAQUE};
    case FIT_RGB16:
        replaceBitmap(bitmap, freeImage().ConvertToRGBA16(b));
        return {PF_RGBA16, AF_OPAQUE};
    case FIT_RGBA16: return {PF_RGBA16, AF_STRAIGHT};
    case FIT_RGBF:
        replaceBitmap(bitmap, widenRGBF(b));
        return {PF_RGBA32F, AF_OPAQUE};
    case FIT_RGBAF: return {PF_RGBA32F, AF_STRAIGHT};
    default: return {};
    }
}

bool checkBitmapMatchesFormat(FIBITMAP* b, SurfaceFormat format)
{
    if (!b)
        return false;
    const FREE_IMAGE_TYPE type = freeImage().GetImageType(b);
    switch (format) {
    case PF_LUM8:
        return type == FIT_BITMAP && freeImage().GetBPP(b) == 8 && freeImage().GetColorType(b) == FIC_MINISBLACK;
    case PF_BGRA8: return type == FIT_BITMAP && freeImage().GetBPP(b) == 32;
    case PF_LUM16: return type == FIT_UINT16 || type == FIT_INT16;
    case PF_RGBA16: return type == FIT_RGBA16;
    case PF_LUM32F: return type == FIT_FLOAT;
    case PF_RGBA32F: return type == FIT_RGBAF;
    default: return false;
    }
}

bool canExportBpp(FREE_IMAGE_FORMAT fif, int bpp)
{
    if (!freeImage().FIFSupportsExportBPP(fif, bpp))
        return false;
    switch (bpp) {
    case 1: return fif != FIF_PGM && fif != FIF_PGMRAW && fif != FIF_PPM && fif != FIF_PPMRAW;
    case 8: return fif != FIF_PBM && fif != FIF_PBMRAW && fif != FIF_PPM && fif != FIF_PPMRAW;
    case 24: return fif != FIF_PBM && fif != FIF_PBMRAW && fif != FIF_PGM && fif != FIF_PGMRAW;
    case 32: return fif != FIF_JPEG;
    default: return true;
    }
}

int findExportBpp(FREE_IMAGE_FORMAT fif)
{
    for (int bpp : {32, 24, 16, 8, 4, 1})
        if (canExportBpp(fif, bpp))
            return bpp;
    return 0;
}

FIBITMAP* convertToBpp(FIBITMAP* b, int bpp)
{
    switch (bpp) {
    case 32: return freeImage().ConvertTo32Bits(b);
    case 24: return freeImage().ConvertTo24Bits(b);
    case 16: return freeImage().ConvertTo16Bits555(b);
    case 8: return freeImage().ConvertToGreyscale(b);
    case 4: return freeImage().ConvertTo4Bits(b);
    default: return freeImage().Threshold(b, 128);
    }
}

void attachAsciiTag(FIBITMAP* bitmap, FREE_IMAGE_MDMODEL model, const char* key, const QByteArray& bytes, DWORD count)
{
    FITAG* tag = freeImage().CreateTag();
    if (!tag)
        return;
    freeImage().SetTagKey(tag, key);
    freeImage().SetTagType(tag, FIDT_ASCII);
    freeImage().SetTagCount(tag, count);
    freeImage().SetTagLength(tag, count);
    freeImage().SetTagValue(tag, bytes.constData());
    freeImage().SetMetadata(model, bitmap, key, tag);
    freeImage().DeleteTag(tag);
}

// The clamped quality of JPEG and WebP; "Quality" wins over the format's own option.
int qualityFrom(const SurfaceCodecOptions& options, const char* formatOption)
{
    const QVariant v = options.contains("Quality") ? options.value("Quality") : options.value(formatOption);
    bool ok = false;
    const int quality = v.toInt(&ok);
    return ok && (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::LongLong)
               ? qBound(0, quality, 100)
               : 0;
}

bool flagSet(const SurfaceCodecOptions& options, const char* name)
{
    return options.contains(name) && options.value(name).toBool();
}

int choiceFlag(const SurfaceCodecOptions& options, const char* name,
               std::initializer_list<std::pair<const char*, int>> table)
{
    const QString text = options.value(name).toString();
    for (const auto& [choice, flag] : table)
        if (text == QLatin1String(choice))
            return flag;
    return 0;
}

void writeMetadata(FIBITMAP* bitmap, const Codec::SaveMetadata& metadata)
{
    attachAsciiTag(bitmap, FIMD_XMP, "XMLPacket", metadata.xmp, DWORD(metadata.xmp.size()));
    if (BITMAPINFOHEADER* info = freeImage().GetInfoHeader(bitmap)) {
        info->biXPelsPerMeter = LONG(metadata.xPixelsPerMeter);
        info->biYPelsPerMeter = LONG(metadata.yPixelsPerMeter);
    }
    if (!metadata.description.isEmpty())
        attachAsciiTag(bitmap, FIMD_COMMENTS, "Description", metadata.description, DWORD(metadata.description.size()));
    if (!metadata.iccProfile.isEmpty())
        freeImage().CreateICCProfile(bitmap, const_cast<char*>(metadata.iccProfile.constData()),
                                     long(metadata.iccProfile.size()));
}

// Why the file's header may not reach FreeImage; none when it may.
std::optional<QString> headerRefusal(QIODevice* device, FREE_IMAGE_FORMAT fif)
{
    const Checks::ImageFileKind kind = Codec::FreeimageSurfaceCodecFactory::checkedKind(fif);
    QByteArray head = device->peek(qint64(Checks::kImageHeadBytes));
    // A stream cannot tell its length: its bound stands in for it.
    const uint64_t fileSize =
        device->isSequential() ? kMaxStreamedBlockBytes : uint64_t(std::max<qint64>(0, device->size() - device->pos()));
    // JPEG scans are walked over the whole file (of a stream, over its head).
    if (kind == Checks::ImageFileKind::Jpeg && !device->isSequential() && fileSize > uint64_t(head.size()))
        head = device->peek(qint64(fileSize));
    const std::optional<std::string> reason = Checks::checkImageFile(
        kind, reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()), fileSize);
    if (!reason)
        return std::nullopt;
    return QString::fromStdString(*reason);
}

// While a read or write runs on this thread, FreeImage's messages are kept here for its
// failure rather than logged.
thread_local QString* keptMessages = nullptr;

// Keeps FreeImage's messages for the read or write it lives through.
struct KeptMessages
{
    QString text;
    KeptMessages() { keptMessages = &text; }
    ~KeptMessages() { keptMessages = nullptr; }
    KeptMessages(const KeptMessages&) = delete;
    KeptMessages& operator=(const KeptMessages&) = delete;
};

// FreeImage keeps one message handler for the process; setting it on every read and
// write from several threads would race on it.
void installMessageHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { freeImage().SetOutputMessage(&FreeimageSurfaceCodec::onFreeImageMessage); });
}

} // namespace

FreeimageSurfaceCodec::FreeimageSurfaceCodec(QWeakPointer<FreeImageContext> c, QIODevice* d, const QByteArray& f)
    : context(std::move(c)), device(d), formatId(f)
{
}

void FreeimageSurfaceCodec::onFreeImageMessage(FREE_IMAGE_FORMAT fif, const char* message)
{
    if (keptMessages) {
        *keptMessages += (keptMessages->isEmpty() ? QString() : QStringLiteral("; ")) +
                         QString::fromUtf8(message ? message : "").trimmed();
        return;
    }
    const char* format = freeImage().GetFormatFromFIF(fif);
    qWarning().noquote() << QStringLiteral("Freeimage Error>> %1. (format: %2)")
                                .arg(QString::fromUtf8(message ? message : ""), QString::fromLatin1(format ? format : ""));
}

FIBITMAP* FreeimageSurfaceCodec::decode(FreeImageContext& ctx, FREE_IMAGE_FORMAT fif)
{
    FreeImageIO io = makeFreeImageIO();
    const qint64 start = device->pos();
    // Headers are untrusted: where the plug-in can read the header alone, refuse absurd
    // sizes before FreeImage allocates for them.
    uint64_t bitmapBytes = 0;
    if (freeImage().FIFSupportsNoPixels(fif)) {
        auto lock = ctx.lockForFormat(fif);
        BitmapPtr header(freeImage().LoadFromHandle(fif, &io, device, FIF_LOAD_NOPIXELS));
        lock.reset();
        if (!header)
            return nullptr;
        const unsigned width = freeImage().GetWidth(header.get()), height = freeImage().GetHeight(header.get());
        if (!plausibleImageSize(width, height)) {
            fail(QStringLiteral("the image size %1x%2 is not plausible").arg(width).arg(height));
            return nullptr;
        }
        if (const std::optional<std::string> overBudget = Checks::decodeBudgetRefusal(
                Checks::freeImageDecodeBytes(Codec::FreeimageSurfaceCodecFactory::checkedKind(fif), width, height,
                                             freeImage().GetBPP(header.get())),
                width, height)) {
            fail(QString::fromStdString(*overBudget));
            return nullptr;
        }
        bitmapBytes = uint64_t(width) * height * std::max(freeImage().GetBPP(header.get()), 8u) / 8;
        if (!device->seek(start))
            return nullptr;
    }
    auto lock = ctx.lockForFormat(fif);
    const unsigned shortReads = Codec::shortReadsOnThisThread();
    BitmapPtr bitmap(freeImage().LoadFromHandle(fif, &io, device, fif == FIF_JPEG ? JPEG_EXIFROTATE : 0));
    // libjpeg reads in blocks and ends a cut stream itself; every other decoder asks for
    // exactly what the file should hold.
    if (fif != FIF_JPEG && Codec::shortReadsOnThisThread() != shortReads) {
        fail(QStringLiteral("the file ends before its image does"));
        return nullptr;
    }
    // FreeImage says no more than that its load failed: the checked header's pixels that
    // cannot be had now say that memory, not the file, was wanting.
    if (!bitmap && bitmapBytes != 0 && !Checks::memoryAvailable(bitmapBytes))
        throw std::bad_alloc();
    return bitmap.release();
}

bool FreeimageSurfaceCodec::readPng(std::shared_ptr<Surface>& surface, SurfaceCodecOptions* options)
{
    // The reference reads of the tests ask for FreeImage's own decoding.
    if (options && options->value("png_read_through_freeimage").toBool())
        return false;
    if (device->isSequential())
        return false;
    const qint64 start = device->pos();
    // An in-memory file is read where it lies.
    QByteArray copy;
    const char* data = nullptr;
    size_t size = 0;
    if (auto* buffer = qobject_cast<QBuffer*>(device)) {
        data = buffer->data().constData() + start;
        size = size_t(std::max<qint64>(0, buffer->data().size() - start));
    } else {
        copy = readPngStream(*device, qint64(Checks::maxDecodeBytes()));
        data = copy.constData();
        size = size_t(copy.size());
    }
    size_t consumed = 0;
    const bool decoded =
        Codec::readPng(reinterpret_cast<const unsigned char*>(data), size, surface, options, &consumed);
    device->seek(decoded ? start + qint64(consumed) : start);
    return decoded;
}

bool FreeimageSurfaceCodec::read(std::shared_ptr<Surface>& surface, SurfaceCodecOptions* options)
{
    QSharedPointer<FreeImageContext> ctx = context.toStrongRef();
    if (!ctx || !device)
        return fail(QStringLiteral("the image codecs were given no device or have shut down"));
    if (!FreeImageLibrary::available())
        return fail(QStringLiteral("FreeImage unavailable: %1").arg(FreeImageLibrary::loadError()));
    installMessageHandler();
    // Our header check comes before any code of FreeImage reads the file, its own format
    // detection included: the format is taken from the signature, or for Targa (which has
    // none) from the name.
    const QByteArray signature = device->peek(64);
    FREE_IMAGE_FORMAT fif = FREE_IMAGE_FORMAT(Codec::FreeimageSurfaceCodecFactory::fifForKind(Checks::kindFromSignature(
        reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()))));
    if (fif == FIF_UNKNOWN && !formatId.isEmpty() && fifFromExtension(formatId) == FIF_TARGA)
        fif = FIF_TARGA;
    if (fif == FIF_UNKNOWN || !Codec::FreeimageSurfaceCodecFactory::canReadFif(fif))
        return fail(QStringLiteral("no image format that is read starts as this file does"));
    // FreeImage's loaders corrupted memory on outside files: Targa and Radiance are decoded by
    // our own readers, JPEG, WebP and GIF through libjpeg-turbo, libwebp and giflib, behind the
    // same checks (the differential tests ask for FreeImage's decoding of the files it reads
    // safely); EXR files of one channel, which FreeImage reads as grey whatever the channel's
    // name, through OpenEXR's core library; BMP files of a later info header, which the system's
    // FreeImage refuses, by our own reader.
    const bool throughFreeImage = options && options->value("read_through_freeimage").toBool();
    const Checks::ImageFileKind kind = Codec::FreeimageSurfaceCodecFactory::checkedKind(fif);
    const QByteArray head = kind == Checks::ImageFileKind::Exr ? device->peek(qint64(Checks::kImageHeadBytes)) : signature;
    if (!throughFreeImage &&
        Checks::hasImageReader(kind, reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()))) {
        QString reason;
        return Codec::readDecodedImage(device, kind, surface, options, reason) || fail(reason);
    }
    if (const std::optional<QString> refusal = headerRefusal(device, fif))
        return fail(*refusal);
    if (fif == FIF_PNG && readPng(surface, options))
        return true;
    // FreeImage must see the same format; a Targa file it does not recognise is read by name.
    FreeImageIO io = makeFreeImageIO();
    const qint64 start = device->pos();
    const FREE_IMAGE_FORMAT detected = freeImage().GetFileTypeFromHandle(&io, device, 0);
    device->seek(start);
    const char* name = freeImage().GetFormatFromFIF(fif);
    const QString formatName = QString::fromLatin1(name ? name : "");
    if (detected != fif && !(detected == FIF_UNKNOWN && fif == FIF_TARGA))
        return fail(QStringLiteral("FreeImage does not take the file as %1").arg(formatName));
    const KeptMessages messages;
    BitmapPtr bitmap(decode(*ctx, fif));
    if (!bitmap && failure().isEmpty())
        return fail(QStringLiteral("FreeImage could not read the %1 file%2")
                        .arg(formatName, messages.text.isEmpty() ? QString() : QStringLiteral(": ") + messages.text));
    if (!bitmap)
        return false;

    if (options) {
        FIICCPROFILE* icc = freeImage().GetICCProfile(bitmap.get());
        if (icc && icc->data && icc->size > 0)
            options->setValue("ICCProfile", QByteArray(static_cast<const char*>(icc->data), int(icc->size)));
        options->setPixelsPerMeter(
            QSizeF(freeImage().GetDotsPerMeterX(bitmap.get()), freeImage().GetDotsPerMeterY(bitmap.get())));
    }

    const ReadFormat format = convertForReading(bitmap);
    if (format.pixelFormat == PF_UNKNOWN)
        return fail(QStringLiteral("the %1 file's pixel layout is not read").arg(formatName));
    // FreeImage's conversions fail only for want of memory.
    if (!bitmap)
        throw std::bad_alloc();
    if (!checkBitmapMatchesFormat(bitmap.get(), format.pixelFormat))
        return fail(QStringLiteral("FreeImage's bitmap of type %1 does not match the format %2")
                        .arg(int(freeImage().GetImageType(bitmap.get())))
                        .arg(QLatin1String(surfaceFormatName(format.pixelFormat))));

    QString description;
    FITAG* tag = nullptr;
    if (options && freeImage().GetMetadata(FIMD_COMMENTS, bitmap.get(), "Description", &tag) && tag &&
        freeImage().GetTagLength(tag) > 0 && freeImage().GetTagValue(tag)) {
        const char* text = static_cast<const char*>(freeImage().GetTagValue(tag));
        description = QString::fromUtf8(text, qsizetype(strnlen(text, freeImage().GetTagLength(tag))));
    }

    SurfaceDesc desc(freeImage().GetWidth(bitmap.get()), freeImage().GetHeight(bitmap.get()), format.pixelFormat);
    desc.stride = freeImage().GetPitch(bitmap.get());
    desc.alphaFormat = format.alphaFormat;
    desc.reserved = format.reserved;
    FIBITMAP* owned = bitmap.release();
    std::shared_ptr<Surface> result =
        makeSharedSurface(Surface(freeImage().GetBits(owned), desc, [owned] { freeImage().Unload(owned); }));
    if (!result) {
        freeImage().Unload(owned);
        return fail(QStringLiteral("no memory for the decoded image"));
    }
    result->flipVertically(); // FreeImage keeps the bottom row first
    if (!description.isNull())
        options->setValue("Description", description);
    surface = std::move(result);
    return true;
}

FIBITMAP* FreeimageSurfaceCodec::prepareBitmap(const std::shared_ptr<Surface>& surface, FREE_IMAGE_FORMAT fif,
                                               FREE_IMAGE_TYPE imageType, SurfaceFormat format)
{
    DitherMask all;
    all.set();
    std::shared_ptr<Surface> converted;
    surface->convertShared(converted, format, all);
    if (!converted)
        return nullptr;
    converted->flipVertically();

    const auto [type, bpp] = Codec::bitmapLayoutFor(format);
    BitmapPtr bitmap(freeImage().AllocateT(FREE_IMAGE_TYPE(type), int(converted->desc.width),
                                           int(converted->desc.height), bpp, 0, 0, 0));
    if (!bitmap)
        return nullptr;
    SurfaceDesc viewDesc(converted->desc.width, converted->desc.height, format);
    viewDesc.stride = freeImage().GetPitch(bitmap.get());
    auto view = std::make_shared<Surface>(freeImage().GetBits(bitmap.get()), viewDesc);
    converted->copyToShared(view);

    if (freeImage().GetImageType(bitmap.get()) != imageType) {
        if (imageType == FIT_RGB16)
            replaceBitmap(bitmap, freeImage().ConvertToRGB16(bitmap.get()));
        else if (imageType == FIT_RGBF)
            replaceBitmap(bitmap, freeImage().ConvertToRGBF(bitmap.get()));
        if (!bitmap)
            return nullptr;
    }
    if (freeImage().GetImageType(bitmap.get()) == FIT_BITMAP) {
        int depth = int(freeImage().GetBPP(bitmap.get()));
        const int wanted = canExportBpp(fif, depth) ? depth : findExportBpp(fif);
        if (wanted == 0)
            return nullptr;
        if (depth == 8) {
            RGBQUAD* palette = freeImage().GetPalette(bitmap.get());
            for (int i = 0; palette && i < 256; ++i)
                palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
        }
        if (wanted != depth)
            replaceBitmap(bitmap, convertToBpp(bitmap.get(), wanted));
    }
    return bitmap.release();
}

bool FreeimageSurfaceCodec::write(const std::shared_ptr<Surface>& surface, const SurfaceCodecOptions* options)
{
    QSharedPointer<FreeImageContext> ctx = context.toStrongRef();
    if (!ctx || !device)
        return fail(QStringLiteral("the image codecs were given no device or have shut down"));
    // PNG files are written by our own writer; FreeImage is loaded for the other formats, and
    // for a PNG layout our writer does not take.
    const FREE_IMAGE_FORMAT fif = fifFromExtension(formatId);
    const auto unavailable = [this] {
        return fail(QStringLiteral("FreeImage unavailable: %1").arg(FreeImageLibrary::loadError()));
    };
    if (fif != FIF_PNG && !FreeImageLibrary::available())
        return unavailable();
    if (!surface || !surface->pixels)
        return fail(QStringLiteral("the image has no pixels"));
    if (fif == FIF_UNKNOWN)
        return fail(QStringLiteral("no image format is written as '.%1'").arg(QString::fromLatin1(formatId)));

    const SurfaceFormat source = surface->desc.pixelFormat;
    const QString cannotHold = QStringLiteral("a %1 file cannot hold an image of format %2")
                                   .arg(QString::fromLatin1(formatId), QLatin1String(surfaceFormatName(source)));
    std::unique_ptr<ICustomFreeImageCodec> custom;
    if (fif == FIF_TARGA && (source == PF_LUM8 || source == PF_LUM16 || source == PF_LUM32F))
        custom = std::make_unique<TGAGrayscaleCodec>();
    const bool dropAlpha = (fif == FIF_TARGA || fif == FIF_BMP) && !surface->hasNonOpaqueAlpha();

    int imageType = FIT_UNKNOWN;
    SurfaceFormat format = PF_UNKNOWN;
    if (custom) {
        imageType = custom->imageType(surface);
        format = custom->surfaceFormat(surface);
    } else if (!ctx->chooseExportType(fif, source, imageType, format)) {
        return fail(cannotHold);
    }
    if (dropAlpha && getChannelCount(format) == 4)
        format = getFormatWithoutAlpha(format);
    if (fif == FIF_PNG && Codec::bitmapLayoutFor(format).first == imageType && Codec::pngWritesFormat(format))
        return writePng(*surface, format, options);
    if (!FreeImageLibrary::available())
        return unavailable();
    installMessageHandler();
    const KeptMessages messages;

    BitmapPtr bitmap(prepareBitmap(surface, fif, FREE_IMAGE_TYPE(imageType), format));
    if (!bitmap)
        return fail(QStringLiteral("no bitmap of %1x%2 pixels can be made for the %3 file")
                        .arg(surface->desc.width)
                        .arg(surface->desc.height)
                        .arg(QString::fromLatin1(formatId)));
    if (options)
        writeMetadata(bitmap.get(), Codec::saveMetadata(freeImage().GetWidth(bitmap.get()),
                                                        freeImage().GetHeight(bitmap.get()), options));
    const int flags = saveFlagsFor(fif, options);
    FreeImageIO io = makeFreeImageIO();
    const unsigned refusedBefore = refusedWritesOnThisThread();
    const bool saved = custom ? custom->save(&io, bitmap.get(), device, -1, flags, nullptr)
                              : freeImage().SaveToHandle(fif, bitmap.get(), &io, device, flags);
    // Some of FreeImage's writers (Targa, TIFF) report success after the device refused bytes.
    const bool refused = refusedWritesOnThisThread() != refusedBefore;
    if (saved && !refused)
        return true;
    // The device's words when it refused bytes (an encoder's own message then guesses from
    // errno), else the encoder's.
    const QString why = refused ? Codec::deviceRefusal(*device)
                        : !messages.text.isEmpty() ? messages.text
                                                   : QStringLiteral("its encoder refused the image");
    return fail(QStringLiteral("FreeImage could not write the %1 file: %2").arg(QString::fromLatin1(formatId), why));
}

bool FreeimageSurfaceCodec::writePng(const Surface& surface, SurfaceFormat format, const SurfaceCodecOptions* options)
{
    // libpng straight from the surface's rows: a format that differs from the file's
    // layout only in the order of red and blue needs no converted copy.
    std::shared_ptr<Surface> converted;
    const Surface* rows = &surface;
    const SurfaceFormat source = surface.desc.pixelFormat;
    if (getComponentType(source) != getComponentType(format) || getChannelCount(source) != getChannelCount(format) ||
        !Codec::pngWritesFormat(source)) {
        surface.convertShared(converted, format, DitherMask().set());
        if (!converted)
            return fail(
                QStringLiteral("the image cannot be converted to %1").arg(QLatin1String(surfaceFormatName(format))));
        rows = converted.get();
    }
    QString reason;
    return Codec::writePng(device, *rows, Codec::pngSettingsFor(options),
                           Codec::saveMetadata(surface.desc.width, surface.desc.height, options), reason) ||
           fail(reason);
}

int FreeimageSurfaceCodec::saveFlagsFor(int fif, const SurfaceCodecOptions* options)
{
    if (!options)
        return 0;
    const SurfaceCodecOptions& o = *options;
    switch (fif) {
    case FIF_BMP: return o.value("bmp_compression").toString() == QLatin1String("rle") ? BMP_SAVE_RLE : 0;
    case FIF_JPEG:
        return qualityFrom(o, "jpg_quality") | (flagSet(o, "jpg_progressive") ? JPEG_PROGRESSIVE : 0) |
               (flagSet(o, "jpg_optimize") ? JPEG_OPTIMIZE : 0);
    case FIF_PNG: {
        const Codec::PngSettings settings = Codec::pngSettingsFor(options);
        const int level =
            settings.compressionLevel == 0 ? PNG_Z_NO_COMPRESSION : std::max(0, settings.compressionLevel);
        return level | (settings.interlaced ? PNG_INTERLACED : 0);
    }
    case FIF_TARGA: return o.value("tga_compression").toString() == QLatin1String("rle") ? TARGA_SAVE_RLE : 0;
    case FIF_TIFF:
        return choiceFlag(o, "tif_compression",
                          {{"none", 0x800},
                           {"packbits", 0x100},
                           {"deflate", 0x200},
                           {"ostrell-deflate", 0x400},
                           {"lzw", 0x4000},
                           {"jpeg", 0x8000}});
    case FIF_EXR:
        return (flagSet(o, "exr_use_float") ? EXR_FLOAT : 0) |
               choiceFlag(o, "exr_compression", {{"none", 2}, {"zip", 4}, {"piz", 8}, {"pxr24", 0x10}, {"b44", 0x20}}) |
               (flagSet(o, "exr_lc") ? EXR_LC : 0);
    case FIF_WEBP: return qualityFrom(o, "webp_quality") | (flagSet(o, "webp_lossless") ? WEBP_LOSSLESS : 0);
    default: return 0;
    }
}

} // namespace Zelk::Image::Plugins
