// The runtime's own ZIP reader (MDL archives and MDLE files lie on it): the bytes as a file
// it opens, then every member read to its end. Damage is refused with a reason; nothing may
// crash, read out of bounds or allocate without bound.
#include "platform/mdl_runtime/src/zip/ZipReader.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = (VornikTest::scratchFolder() / "input.zip").string();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    mdlrt::ZipReader zip;
    std::string error;
    if (zip.open(path, error))
        for (std::size_t k = 0; k < zip.members().size(); ++k)
            zip.read(k, [](const char*, std::size_t) { return true; });
    return 0;
}
