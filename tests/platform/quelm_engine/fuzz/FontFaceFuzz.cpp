// A font file (TrueType/OpenType, collections too) through the engine's font check and face
// opening, as the text kernel opens the font of its input: what stb_truetype will read must
// lie inside the bytes. Nothing may crash, read out of bounds or loop without bound.
#include "platform/quelm_engine/src/kernels/FontCheck.h"

#include <stb/stb_truetype.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    // The first and the second face of a collection.
    for (uint32_t face = 0; face < 2; ++face) {
        stbtt_fontinfo info;
        Vornik::QuelmCpu::openFontFace(data, size, face, info, error);
    }
    return 0;
}
