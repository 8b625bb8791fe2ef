// An MDL archive ("fz.mdr", package "fz") or an MDLE file ("f.mdle"), as VORNIK_FUZZ_CONTAINER
// says, lying in a search root, and the module it holds ("::fz::m", the MDLE's main.mdl)
// loaded through the container's locator: marker, ZIP, manifest or hash block and MD5 fields,
// then the module text. Damage is refused with a reason; nothing may crash, read out of
// bounds or allocate without bound.
#include "platform/mdl_runtime/lang/ContainerLocators.h"
#include "platform/mdl_runtime/lang/Diagnostics.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("vornik_container_fuzz_" + std::to_string(getpid()));
    static const bool made = fs::create_directories(root) || fs::is_directory(root);
    (void)made;
    const bool archive = std::string(VORNIK_FUZZ_CONTAINER) == "mdr";
    const fs::path file = root / (archive ? "fz.mdr" : "f.mdle");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    mdlrt::lang::ModuleLoader loader;
    loader.setSearchPaths({root.string()});
    loader.addLocator(archive ? mdlrt::lang::archiveLocator(loader) : mdlrt::lang::mdleLocator(loader));
    mdlrt::lang::Diagnostics diagnostics;
    loader.load(archive ? "::fz::m" : mdlrt::lang::mdleModuleName(file.string()), diagnostics);
    return 0;
}
