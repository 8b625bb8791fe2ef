/*
 * Supplies codec tests with surfaces of a computed pattern, an exact and a tolerant comparison,
 * small file helpers, a buffer that runs full and a codec manager with its factories added. The
 * pattern depends only on position, channel and the opaque flag, so equal arguments give equal
 * pixels.
 */
#include "CodecTestSupport.h"

#include "image/surfaces/HalfFloat.h"

#include <QFile>

#include <cmath>

using namespace Zelk::Surfaces;

namespace ImageTest {

std::shared_ptr<Surface> patternSurface(SurfaceFormat format, uint32_t width, uint32_t height, bool opaque)
{
    auto s = makeSharedSurface(Surface(SurfaceDesc(width, height, format), 64));
    const unsigned n = getChannelCount(format);
    const bool alpha = hasAlpha(format);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < n; ++c) {
                // Counts components, not bytes; the casts below scale it. In a four-channel
                // format, x = 2 and c = 1 give 9.
                const size_t i = size_t(x) * n + c;
                // Gives sixteen steps from 0 to 1. For x = y = c = 1 the sum is 25, the remainder
                // 9 and the value 0.6, stored as 153 in 8 bits.
                float v = float((x * 7 + y * 13 + c * 5) % 16) / 15.0f;
                // Alpha replaces the pattern in the last channel. Unless opaque, it alternates
                // like a chessboard, with 0.6 where x + y is even.
                if (alpha && c == n - 1)
                    v = opaque ? 1.0f : (x + y) % 2 ? 1.0f : 0.6f;
                switch (getComponentType(format)) {
                // Adding 0.5 rounds to the nearest level, as the cast alone would cut the fraction
                // off.
                case PF_LUM8: s->row(y)[i] = uint8_t(v * 255.0f + 0.5f); break;
                case PF_LUM16: reinterpret_cast<uint16_t*>(s->row(y))[i] = uint16_t(v * 65535.0f + 0.5f); break;
                case PF_LUM16F: reinterpret_cast<uint16_t*>(s->row(y))[i] = Zelk::Maths::floatToHalf(v); break;
                default: reinterpret_cast<float*>(s->row(y))[i] = v; break;
                }
            }
        }
    }
    return s;
}

// Demands identical bytes in the same format, so it suits lossless round trips; maxDifference is
// the one that allows for a tolerance.
bool samePixels(const Surface& a, const Surface& b)
{
    if (a.desc.width != b.desc.width || a.desc.height != b.desc.height || a.desc.pixelFormat != b.desc.pixelFormat)
        return false;
    for (uint32_t y = 0; y < a.desc.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), a.getRowSize()) != 0)
            return false;
    return true;
}

double maxDifference(const Surface& a, const Surface& b)
{
    Surface fa, fb;
    // Both go to the same float format first, so surfaces of different pixel formats can be
    // compared.
    a.convert(fa, PF_RGBA32F, DitherMask());
    b.convert(fb, PF_RGBA32F, DitherMask());
    if (fa.desc.width != fb.desc.width || fa.desc.height != fb.desc.height)
        return INFINITY;
    double worst = 0.0;
    for (uint32_t y = 0; y < fa.desc.height; ++y)
        for (uint32_t i = 0; i < fa.desc.width * 4; ++i)
            worst = std::max(worst, double(std::fabs(reinterpret_cast<float*>(fa.row(y))[i] -
                                                     reinterpret_cast<float*>(fb.row(y))[i])));
    return worst;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

FullBuffer::FullBuffer(qint64 room) : room_(room)
{
    open(QIODevice::WriteOnly);
}

qint64 FullBuffer::writeData(const char* data, qint64 size)
{
    // A write that does not fit is refused whole. With room for 10 and the position at 8, 2 bytes
    // are taken, while 4 give -1 and store nothing.
    if (pos() + size > room_) {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    return QBuffer::writeData(data, size);
}

} // namespace ImageTest

#include "image/dds/DDSSurfaceCodec.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/psd/PSDSurfaceCodec.h"

namespace ImageTest {

Zelk::Image::Codec::SurfaceCodecManager* codecManager()
{
    using namespace Zelk::Image::Codec;
    // The static is initialised on the first call only, so later calls return the manager without
    // adding the factories again.
    static SurfaceCodecManager* manager = [] {
        SurfaceCodecManager* m = SurfaceCodecManager::instance();
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new DDSSurfaceCodecFactory()));
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new FreeimageSurfaceCodecFactory({})));
        m->addFactory(QSharedPointer<SurfaceCodecFactory>(new PSDSurfaceCodecFactory()));
        return m;
    }();
    return manager;
}

} // namespace ImageTest
