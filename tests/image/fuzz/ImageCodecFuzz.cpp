// One file of the format whose suffix is VORNIK_FUZZ_IMAGE_FORMAT through the codec manager,
// with the factories the program registers: our header checks, then the decoder behind them.
// Nothing may crash, read out of bounds, hang or allocate without bound; a refusal is fine.
#include "image/codecs/SurfaceCodecManager.h"
#include "tools/image/ImageCodecs.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerQuietImageCodecsOnce();
    QBuffer file;
    file.setData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    file.open(QIODevice::ReadOnly);
    Zelk::Image::Codec::SurfaceCodecManager::instance()->load(&file, VORNIK_FUZZ_IMAGE_FORMAT, nullptr);
    return 0;
}
