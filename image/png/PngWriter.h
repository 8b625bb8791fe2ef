#pragma once
// Writes surfaces as PNG, rows filtered and deflated in bands on several threads.

#include "image/codecs/SaveMetadata.h"
#include "image/surfaces/Surface.h"

#include <QString>

class QIODevice;

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// How a PNG save compresses and lays out its rows.
struct PngSettings
{
    int compressionLevel = -1; // zlib's level 0-9; -1 or 6 for the default compression
    bool interlaced = false;   // Adam7
};

// The settings a save's write options ask for: "png_compression" ("default" 6, "best_speed" 1,
// "best_compression" 9, "none" 0, anything else the default compression), else the older
// "CompressionRatio" (0 none, 1 fastest, 3 best, any other number 6, not a number the default),
// and "png_interlaced". No options: the defaults.
PngSettings pngSettingsFor(const SurfaceCodecOptions* options);

// Writes the surface as PNG: libpng writes the chunks before the image data (PngLibpngWrite).
// A non-interlaced image is given whole to a PngRowWriter, whose bands read the surface's rows
// where they lie (PngBands.h says how the rows are cut into regions and bands, and how each is
// filtered and deflated). The bytes never depend on the thread count. Interlaced images go
// through libpng's rows. Takes PF_RGBA8, PF_BGRA8, PF_RGB8, PF_BGR8 (RGB, or RGBA when the
// surface has an alpha channel that is not opaque everywhere), PF_LUM8, PF_LUM16 (grey) and
// PF_RGB16, PF_RGBA16 (always with their channels). False, with why in `reason` (not logged),
// for other formats, when libpng refuses the image, or when the device refuses bytes (then in
// the device's words, "No space left on device").
[[nodiscard]] bool writePng(QIODevice* device, const Surfaces::Surface& surface, const PngSettings& settings,
                            const SaveMetadata& metadata, QString& reason);

// True for the formats writePng takes.
bool pngWritesFormat(Surfaces::SurfaceFormat format);

// Opens the libraries a PNG save calls (libpng, zlib, libdeflate), which the first save does
// otherwise: for a caller with a CPU to spare before that save (a render, while its package is
// read). False, with the missing one in `unavailable`.
bool openPngWriteLibraries(QString& unavailable);

} // namespace Zelk::Image::Codec
