// One file through our Targa reader (VORNIK_FUZZ_TARGA=1) or Radiance reader (0), header check
// included, as both the codec and the MDL runtime's image plug-in call them. Nothing may crash,
// read out of bounds, hang or allocate past the decode budget; a refusal is fine, and a
// decoded image holds exactly its pixels.
#include "image/checks/RadianceReader.h"
#include "image/checks/TargaReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Zelk::Image::Checks::DecodedImage image;
    const std::string reason = VORNIK_FUZZ_TARGA ? Zelk::Image::Checks::readTarga(data, size, image)
                                                 : Zelk::Image::Checks::readRadiance(data, size, image);
    if (reason.empty() && image.pixels.size() != std::size_t(image.width) * image.height * image.bytesPerPixel())
        std::abort();
    return 0;
}
