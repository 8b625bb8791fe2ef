/*
 * Stores a surface as a tagged header followed by its pixel block, and rebuilds it from the same
 * layout. QDataStream carries the header, which fixes the byte order of its fields, while the
 * block passes to and from the device as raw bytes. The reader checks the declared sizes before it
 * allocates, and hands over the new surface only after the whole block has arrived.
 */
#include "image/raw/RawSurfaceStream.h"

#include "image/codecs/ImageLimits.h"

#include <QDataStream>
#include <QIODevice>

namespace Zelk::Surfaces {

namespace {

constexpr qint32 kMagic = qint32(0xA134568A);
constexpr qint8 kVersion = 1;

uint64_t absolute(int64_t v)
{
    // Negating in unsigned arithmetic also covers the smallest int64_t, whose magnitude 2^63 has
    // no signed counterpart. A stride of -64 gives 64.
    return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
}

} // namespace

bool writeRawSurface(QIODevice* device, const std::shared_ptr<Surface>& surface)
{
    QDataStream stream(device);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << kMagic << kVersion;
    // A null surface ends after five bytes, four of magic and one of version; readRawSurface
    // recognises it by the stream ending there.
    if (!surface)
        return true;
    const SurfaceDesc& d = surface->desc;
    stream << qint32(d.alphaFormat) << qint32(d.colorSpace) << qint32(d.reserved) << qint32(d.pixelFormat)
           << qint32(d.height) << qint64(d.stride) << qint32(d.width);
    stream.setDevice(nullptr);
    if (!surface->pixels)
        return true;
    const qint64 size = qint64(surface->getByteSize());
    return device->write(reinterpret_cast<const char*>(surface->blockStart()), size) == size;
}

bool readRawSurface(QIODevice* device, std::shared_ptr<Surface>& surface, QString& reason)
{
    const auto refuse = [&reason](const QString& why) {
        reason = why;
        return false;
    };
    QDataStream stream(device);
    stream.setVersion(QDataStream::Qt_5_6);
    qint32 magic = 0;
    qint8 version = 0;
    stream >> magic;
    if (magic != kMagic)
        return refuse(QStringLiteral("the stream does not start as a surface"));
    stream >> version;
    // Compared as unsigned, a version byte of 0xFF counts as 255 and is refused; as a signed value
    // it would be -1 and pass.
    if (quint8(version) > quint8(kVersion))
        return refuse(QStringLiteral("surface version %1 is newer than the %2 this program reads")
                          .arg(quint8(version))
                          .arg(kVersion));
    if (stream.atEnd()) {
        surface.reset();
        return true;
    }
    qint32 alphaFormat = 0, colorSpace = 0, reserved = 0, pixelFormat = 0, height = 0, width = 0;
    qint64 stride = 0;
    stream >> alphaFormat >> colorSpace >> reserved >> pixelFormat >> height >> stride >> width;
    stream.setDevice(nullptr);

    SurfaceDesc d;
    d.alphaFormat = AlphaFormat(quint32(alphaFormat));
    d.colorSpace = ColorSpace(quint32(colorSpace));
    d.reserved = quint32(reserved);
    d.pixelFormat = SurfaceFormat(quint32(pixelFormat));
    d.height = quint32(height);
    d.stride = stride;
    d.width = quint32(width);

    const uint64_t rowSize = uint64_t(getBytesPerPixel(d.pixelFormat)) * d.width;
    // A stride of zero stands for packed rows: 100 pixels of 4 bytes get a pitch of 400, while a
    // stride of -512 gives 512.
    const uint64_t pitch = d.stride != 0 ? absolute(d.stride) : rowSize;
    uint64_t size = 0;
    if (rowSize == 0 || d.height == 0 || pitch == 0) {
        surface.reset(); // a description without pixels
        return true;
    }
    // Rows longer than the stride would run past the block; sizes beyond the device would
    // allocate for data that is not there.
    if (pitch < rowSize)
        return refuse(QStringLiteral("the header's rows of %1 bytes are longer than its stride of %2 bytes")
                          .arg(rowSize)
                          .arg(pitch));
    // The order matters: deviceCanHold sees only a product that fitted. A pitch of 2^40 with 2^30
    // rows would need 2^70 bytes and already stops at the overflow test.
    if (rowSize > UINT32_MAX || __builtin_mul_overflow(pitch, uint64_t(d.height), &size) ||
        !Image::deviceCanHold(device, size))
        return refuse(QStringLiteral("the header declares %1 rows of %2 bytes, more than the stream holds")
                          .arg(d.height)
                          .arg(pitch));

    std::shared_ptr<Surface> result = makeSharedSurface(Surface(d, 64));
    if (!result)
        return refuse(QStringLiteral("no memory for %1 bytes of pixels").arg(size));
    const qint64 wanted = qint64(result->getByteSize());
    // The pixels go into the local result, so a short read leaves the caller's surface as it was.
    if (device->read(reinterpret_cast<char*>(result->blockStart()), wanted) != wanted)
        return refuse(QStringLiteral("the pixels end before the %1 bytes the header declares").arg(wanted));
    surface = std::move(result);
    return true;
}

} // namespace Zelk::Surfaces
