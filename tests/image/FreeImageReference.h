#pragma once
// Our image readers set beside FreeImage's decoding of the same file, for the reader tests.

#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecOptions.h"

#include <QByteArray>

#include <memory>

// The codec's two ways of reading a format our readers took over from FreeImage's loaders:
// ours, and FreeImage's own decoding behind the "read_through_freeimage" option.
namespace ImageTest {

struct CodecRead
{
    std::shared_ptr<Zelk::Surfaces::Surface> surface;
    Zelk::Image::Codec::SurfaceCodecOptions options;
};

// The file through the codec manager as a file of `suffix`; the option is not in the result.
CodecRead loadImage(const QByteArray& file, const char* suffix, bool throughFreeImage);

// Format, alpha, size, rows and options alike (FreeImage's rows run upwards: the strides' sizes).
void expectSameSurface(const CodecRead& ours, const CodecRead& reference);

} // namespace ImageTest
