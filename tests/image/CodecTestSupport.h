#pragma once
// What the codec tests share: pattern surfaces, pixel comparisons, whole-file reads and writes,
// and a device that fills up.

#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecManager.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace ImageTest {

// A surface of the given format whose components run through a pattern that differs per
// pixel and per channel, so that swaps, flips and truncations show.
std::shared_ptr<Zelk::Surfaces::Surface> patternSurface(Zelk::Surfaces::SurfaceFormat format, uint32_t width,
                                                        uint32_t height, bool opaque = false);

// True when both surfaces have the same size and format and equal pixel rows.
bool samePixels(const Zelk::Surfaces::Surface& a, const Zelk::Surfaces::Surface& b);

// Largest absolute difference of two surfaces, compared as RGBA float.
double maxDifference(const Zelk::Surfaces::Surface& a, const Zelk::Surfaces::Surface& b);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

// A buffer, open for writing and seeking, that takes its first `room` bytes and refuses the
// rest in a full disk's words ("No space left on device").
class FullBuffer : public QBuffer
{
public:
    explicit FullBuffer(qint64 room);

protected:
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 room_;
};

} // namespace ImageTest

namespace ImageTest {

// Registers the DDS, FreeImage and PSD factories once, as start-up does, and returns the
// manager.
Zelk::Image::Codec::SurfaceCodecManager* codecManager();

} // namespace ImageTest
