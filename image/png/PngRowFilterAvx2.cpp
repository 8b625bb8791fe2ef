// Compiled for AVX2 (CMakeLists.txt); called only where the processor has it.
#include "image/png/PngRowFilterChoice.h"

#include "image/png/PngRowFilterImpl.h"
#include "image/png/PngRowFilterLanes.h"

namespace Zelk::Image::Codec {

bool choosePngFilterAvx2(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                         unsigned filters, uint8_t* out)
{
    return RowFilterLanes::choosePngFilter<RowFilterLanes::Avx2>(row, prev, rowBytes, bytesPerPixel, filters, out);
}

} // namespace Zelk::Image::Codec
