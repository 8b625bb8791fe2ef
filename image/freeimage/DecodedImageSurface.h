#pragma once
// Turns a file decoded by our own readers into the surface FreeImage would have given.

#include "image/surfaces/Surface.h"
#include "image/decoders/ImageFileCheck.h"

#include <memory>

class QIODevice;

namespace Zelk::Image::Codec {

class SurfaceCodecOptions;

// Reads the rest of the device as a file of a format with a reader of ours (image/decoders:
// Targa, Radiance, JPEG with FreeImage's default flags and Exif rotation, WebP, GIF, one-channel
// EXR), which stand in for FreeImage's loaders of those formats, and gives the surface
// FreeImage's bitmap would have given: PF_LUM8 opaque for grey, PF_BGRA8 (alpha straight for
// RgbAlpha and transparent palettes), Radiance as PF_RGBA32F opaque, EXR grey as PF_LUM32F and
// its colour or alpha as PF_RGBA32F (alpha straight); rows padded to four bytes; the file's resolution
// (72 dots per inch without one) and ICC profile in the options. False for a refused or damaged
// file, `reason` saying why.
[[nodiscard]] bool readDecodedImage(QIODevice* device, Checks::ImageFileKind kind, std::shared_ptr<Surfaces::Surface>& surface,
                                    SurfaceCodecOptions* options, QString& reason);

} // namespace Zelk::Image::Codec
