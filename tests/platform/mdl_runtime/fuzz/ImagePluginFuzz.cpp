// The image plug-in nv_freeimage, loaded as the runtime loads it, decoding one file named
// "texture.tga" (formats with a signature are found by it, Targa by the name): our header
// checks, then FreeImage. Nothing may crash, read out of bounds or allocate without bound.
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::shared_ptr<mdlrt::ImageCodecs> loadCodecs()
{
    // The program's folder holds the test programs; the plug-in lies in bin/plugins/mdl beside it.
    const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
                              "plugins" / "mdl" / "nv_freeimage.so")
                                 .string();
    // Left mapped at exit as the runtime leaves it: the plug-in's decoder libraries are loaded
    // once and never freed, which LeakSanitizer sees as leaks once their pointers are unmapped.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
        std::abort();
    }
    std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });
    auto factory = reinterpret_cast<mdlrt::PluginFactory>(dlsym(handle, mdlrt::pluginEntryName));
    mi::base::Handle<mi::base::IInterface> object(factory ? factory(mdlrt::pluginAbiVersion) : nullptr);
    mi::base::Handle<const mdlrt::IImage_plugin> plugin(object ? object->get_interface<mdlrt::IImage_plugin>() : nullptr);
    if (!plugin)
        std::abort();
    auto codecs = std::make_shared<mdlrt::ImageCodecs>();
    codecs->add(plugin, library);
    return codecs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::shared_ptr<mdlrt::ImageCodecs> codecs = loadCodecs();
    std::string error;
    codecs->decode(std::string(reinterpret_cast<const char*>(data), size), "texture.tga", error);
    return 0;
}
