// A portable float map as the KRX tools read their reference and input images: header, scale
// (byte order), then the rows. Damage gives a one-line reason; nothing may crash, read out of
// bounds or allocate without bound.
#include "tools/krx-common/Pfm.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = (VornikTest::scratchFolder() / "input.pfm").string();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    KrxTools::PfmImage image;
    std::string error;
    KrxTools::readPfm(path, &image, &error);
    return 0;
}
