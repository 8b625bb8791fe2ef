// An MDL archive ("fz.mdr", package "fz") or an MDLE file ("f.mdle"), as VORNIK_FUZZ_CONTAINER
// says, lying in a search root, and the module it holds ("::fz::m", the MDLE's main.mdl)
// loaded through the container's locator: marker, ZIP, manifest or hash block and MD5 fields,
// then the module text. Damage is refused with a reason; nothing may crash, read out of
// bounds or allocate without bound.
#include "platform/mdl_runtime/lang/ContainerLocators.h"
#include "platform/mdl_runtime/lang/Diagnostics.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path& root = VornikTest::scratchFolder();
    const bool archive = std::string(VORNIK_FUZZ_CONTAINER) == "mdr";
    const fs::path file = root / (archive ? "fz.mdr" : "f.mdle");
    // A new file each time: a file cut to nothing and written again is flushed to the disk as it
    // is closed (ext4), which took a fifth of the time of an input.
    std::error_code removed;
    fs::remove(file, removed);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    mdlrt::lang::ModuleLoader loader;
    loader.setSearchPaths({root.string()});
    loader.addLocator(archive ? mdlrt::lang::archiveLocator(loader) : mdlrt::lang::mdleLocator(loader));
    mdlrt::lang::Diagnostics diagnostics;
    loader.load(archive ? "::fz::m" : mdlrt::lang::mdleModuleName(file.string()), diagnostics);
    return 0;
}
