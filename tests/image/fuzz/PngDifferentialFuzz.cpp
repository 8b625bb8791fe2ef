// One file through our PNG reader and, where it decodes the file, through FreeImage's PNG
// plug-in too (the codec's "png_read_through_freeimage"): both must give the same surface
// description (FreeImage's rows run upwards), the same rows and the same codec options.
// A difference aborts, so the fuzzer reports it like a crash.
#include "image/png/PngReader.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "tools/image/ImageCodecs.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Zelk::Surfaces;
using Zelk::Image::Codec::SurfaceCodecOptions;

namespace {

void differ(const char* what)
{
    std::fprintf(stderr, "our PNG reader and FreeImage differ: %s\n", what);
    std::abort();
}

void compare(const Surface& ours, const SurfaceCodecOptions& ourOptions, const Surface& reference,
             const SurfaceCodecOptions& referenceOptions)
{
    SurfaceDesc flipped = reference.desc;
    flipped.stride = -flipped.stride;
    if (!(ours.desc == reference.desc || ours.desc == flipped))
        differ("description");
    for (uint32_t y = 0; y < ours.desc.height; ++y)
        if (std::memcmp(ours.row(y), reference.row(y), ours.getRowSize()) != 0)
            differ("rows");
    if (ourOptions.values != referenceOptions.values)
        differ("options");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerQuietImageCodecsOnce();
    std::shared_ptr<Surface> ours;
    SurfaceCodecOptions ourOptions;
    if (!Zelk::Image::Codec::readPng(data, size, ours, &ourOptions))
        return 0; // FreeImage decides alone
    QBuffer file;
    file.setData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    file.open(QIODevice::ReadOnly);
    SurfaceCodecOptions referenceOptions;
    referenceOptions.setValue("png_read_through_freeimage", true);
    const std::shared_ptr<Surface> reference =
        Zelk::Image::Codec::SurfaceCodecManager::instance()->load(&file, "png", &referenceOptions);
    referenceOptions.values.remove("png_read_through_freeimage");
    if (!reference)
        differ("FreeImage refuses what we decode");
    compare(*ours, ourOptions, *reference, referenceOptions);
    return 0;
}
