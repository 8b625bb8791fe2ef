/*
 * Recognises, reads and writes uncompressed DDS images on a QIODevice. The factory's
 * capabilities() and the codec's read() share readHeader, which leaves the device at the first
 * pixel byte; capabilities() then puts the position back so that a later read() starts at the
 * header again. Pixels pass between device and surface without conversion, so a format is
 * supported only if DDSHeader has a type for it.
 */
#include "image/dds/DDSSurfaceCodec.h"

#include "image/codecs/DeviceRefusal.h"
#include "image/dds/DDSHeader.h"
#include "image/codecs/ImageLimits.h"

#include <QIODevice>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;

namespace {

// Reads the header (and its DX10 extension); the parsed info on success.
bool readHeader(QIODevice* device, DDSInfo& info)
{
    unsigned char header[kDDSHeaderSize];
    // A short read or an error is caught before parsing, since the array is uninitialised until
    // all 128 bytes have arrived.
    if (device->read(reinterpret_cast<char*>(header), kDDSHeaderSize) != kDDSHeaderSize || !parseDDSHeader(header, info))
        return false;
    // Without the extension the pixels start at byte 128; with it, at 148. Reading it only when
    // announced keeps the position right in both cases.
    if (!info.isDX10)
        return true;
    unsigned char extension[kDDSHeaderDX10Size];
    return device->read(reinterpret_cast<char*>(extension), kDDSHeaderDX10Size) == kDDSHeaderDX10Size &&
           parseDDSHeaderDX10(extension, info);
}

// Narrower than fromDDSPixelType: DDS_RGBX8 and DDS_BGRX8 have a surface format there but are not
// announced as readable.
bool announcedReadable(int type)
{
    switch (type) {
    case DDS_RGBA8: case DDS_BGRA8: case DDS_L8: case DDS_RGBA16: case DDS_L16:
    case DDS_RGBA16F: case DDS_R16F: case DDS_RGBA32F: case DDS_R32F:
        return true;
    default:
        return false;
    }
}

} // namespace

// CanWrite follows from the format name alone, CanRead from the header alone. An empty format
// therefore still lets the content be examined, while any name other than "dds", in whatever case,
// ends with 0.
int DDSSurfaceCodecFactory::capabilities(QIODevice* device, const QByteArray& format)
{
    int flags = 0;
    if (QString::fromLatin1(format).toLower() == QLatin1String("dds"))
        flags |= CanWrite;
    else if (!format.isEmpty())
        return 0;
    if (!device)
        return flags;
    bool openedHere = false;
    if (!device->isReadable()) {
        // A device already open but not for reading is left as its owner opened it.
        if (device->isOpen())
            return flags;
        openedHere = device->open(QIODevice::ReadOnly);
        if (!device->isReadable())
            return flags;
    }
    const qint64 start = device->pos();
    DDSInfo info;
    if (readHeader(device, info) && announcedReadable(info.type))
        flags |= CanRead;
    // The header bytes were consumed by the check, so the position goes back to where the caller
    // had it.
    device->seek(start);
    // Closes only what this call opened; a device that came in open stays open.
    if (openedHere)
        device->close();
    return flags;
}

FormatList DDSSurfaceCodecFactory::writableFormats()
{
    return {{QStringLiteral("dds"), QStringLiteral("DirectDraw Surface")}};
}

bool DDSSurfaceCodec::read(std::shared_ptr<Surface>& surface, SurfaceCodecOptions*)
{
    DDSInfo info;
    if (!device || !readHeader(device, info))
        return fail(QStringLiteral("damaged DDS header"));
    const SurfaceFormat pixelFormat = fromDDSPixelType(info.type);
    if (pixelFormat == PF_UNKNOWN)
        return fail(QStringLiteral("DDS pixels of type %1 are not read").arg(info.type));
    if (info.width == 0 || info.height == 0)
        return fail(QStringLiteral("the DDS image is %1x%2 pixels").arg(info.width).arg(info.height));
    // The header's size is untrusted: the pixels must be in the file before we allocate.
    const uint64_t rowSize = uint64_t(info.width) * getBytesPerPixel(pixelFormat);
    // Cannot overflow once it is used: a rowSize above UINT32_MAX is refused first by the order of
    // the test below, and two factors under 2^32 have a product under 2^64.
    const uint64_t size = rowSize * info.height;
    if (rowSize > UINT32_MAX || !Zelk::Image::deviceCanHold(device, size))
        return fail(QStringLiteral("the DDS header declares %1x%2 pixels, more than the file holds")
                        .arg(info.width)
                        .arg(info.height));
    std::shared_ptr<Surface> result = makeSharedSurface(Surface(SurfaceDesc(info.width, info.height, pixelFormat), 64));
    if (!result)
        return fail(QStringLiteral("no memory for %1 bytes of pixels").arg(size));
    // One read takes the whole top level as rows lying back to back; any smaller mip levels after
    // it stay unread.
    if (device->read(reinterpret_cast<char*>(result->pixels), qint64(size)) != qint64(size))
        return fail(QStringLiteral("the DDS pixels end before the %1 bytes the header declares").arg(size));
    surface = std::move(result);
    return true;
}

bool DDSSurfaceCodec::write(const std::shared_ptr<Surface>& surface, const SurfaceCodecOptions*)
{
    if (!device || !surface || !surface->pixels)
        return fail(QStringLiteral("the image has no pixels"));
    const int type = toDDSPixelType(surface->desc.pixelFormat);
    if (type == 0)
        return fail(QStringLiteral("a DDS file cannot hold an image of format %1")
                        .arg(QLatin1String(surfaceFormatName(surface->desc.pixelFormat))));
    unsigned char header[kDDSHeaderSize];
    // A count of 1 leaves the mip fields clear, matching the single image that follows.
    buildDDSHeader(surface->desc.width, surface->desc.height, surface->getRowSize(), 1, type, header);
    if (device->write(reinterpret_cast<const char*>(header), kDDSHeaderSize) != kDDSHeaderSize)
        return fail(deviceRefusal(*device));
    const qint64 rowSize = surface->getRowSize();
    // Writes exactly rowSize bytes from each row's own start, so the file's rows follow each other
    // without gaps. A refusal midway leaves the header and the earlier rows already handed to the
    // device.
    for (uint32_t y = 0; y < surface->desc.height; ++y) {
        if (device->write(reinterpret_cast<const char*>(surface->row(y)), rowSize) != rowSize)
            return fail(deviceRefusal(*device));
    }
    return true;
}
