#pragma once
// libpng's part of a PNG save: the chunks before the image data, and interlaced files whole.

#include "image/codecs/SaveMetadata.h"
#include "image/png/PngWriter.h"
#include "image/surfaces/Surface.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class QIODevice;

namespace Zelk::Image::Codec {

// How a surface's rows lie in the file: libpng's colour type and depth, and the write
// transforms that make the file's rows of the surface's.
struct PngWriteLayout
{
    int colourType = 0;
    int bitDepth = 8;
    bool stripAlpha = false; // four channels in the surface, three in the file
    bool blueFirst = false;

    unsigned fileChannels() const;
    unsigned filePixelBytes() const { return fileChannels() * unsigned(bitDepth / 8); }
};

// The layout of rows of a format pngWritesFormat takes; keepsAlpha says, for the formats with
// an alpha channel, whether the file keeps it.
PngWriteLayout pngWriteLayout(Surfaces::SurfaceFormat format, bool keepsAlpha);

// The failure of a save whose device refused bytes, in the device's words.
QString pngDeviceFailure(const QIODevice& device);

// One save's libpng writer on a device: writeStart writes the signature and the chunks before
// the image data (the image data and IEND are then the caller's), writeInterlaced the whole
// file of an interlaced image through libpng's rows. Each returns false with failure() set
// (not logged) when a library is missing, libpng refuses the image or the device its bytes
// (then in the device's words).
class PngLibpngWrite
{
public:
    PngLibpngWrite(QIODevice* device, uint32_t width, uint32_t height, const PngWriteLayout& layout,
                   const PngSettings& settings, const SaveMetadata& metadata);
    ~PngLibpngWrite();
    PngLibpngWrite(const PngLibpngWrite&) = delete;
    PngLibpngWrite& operator=(const PngLibpngWrite&) = delete;

    [[nodiscard]] bool writeStart();
    [[nodiscard]] bool writeInterlaced(const Surfaces::Surface& surface);
    // libpng's compression buffer: the size of each IDAT chunk it would write.
    std::size_t compressionBufferSize() const;
    const QString& failure() const { return failure_; }

private:
    struct Session;
    bool write(const Surfaces::Surface* interlacedRows);

    QIODevice* device_;
    uint32_t width_, height_;
    PngWriteLayout layout_;
    PngSettings settings_;
    SaveMetadata metadata_;
    std::unique_ptr<Session> session_;
    QString failure_;
};

} // namespace Zelk::Image::Codec
