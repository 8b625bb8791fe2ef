// Compiled for AVX2 (CMakeLists.txt); called only where the processor has it.
#include "image/PngRowFilterAvx2.h"

#include "image/PngRowFilter.h"
#include "image/PngRowFilterImpl.h"
#include "image/PngRowFilterLanes.h"

namespace Zelk::Image::Codec {

// Maps the run-time mask to a compile-time list of PNG filter type numbers: 0 None, 1 Sub, 2 Up, 3
// Average, 4 Paeth.
bool choosePngFilterAvx2(const uint8_t* row, const uint8_t* prev, std::size_t rowBytes, unsigned bytesPerPixel,
                         unsigned filters, uint8_t* out)
{
    using namespace RowFilterLanes;
    // The masks must match exactly. For an image one row high pngFiltersFor reduces this one to
    // None and Sub, which gives false here, and the caller has to filter the row another way.
    if (filters == (PngFilterNone | PngFilterSub | PngFilterPaeth))
        chooseFilter<Avx2, 0, 1, 4>(row, prev, rowBytes, bytesPerPixel, out);
    else if (filters == PngFilterAll)
        chooseFilter<Avx2, 0, 1, 2, 3, 4>(row, prev, rowBytes, bytesPerPixel, out);
    else
        return false;
    return true;
}

} // namespace Zelk::Image::Codec
