#include "platform/mdl_runtime/freeimage/Library.h"

#include <dlfcn.h>

namespace mdlrt::freeimage {
namespace {

// The library and its functions; initialised on open, balanced when the plug-in is unloaded.
class LoadedFreeImage
{
public:
    LoadedFreeImage()
    {
        m_handle = dlopen("libfreeimage.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_failure = "the FreeImage library (libfreeimage.so.3) cannot be loaded";
            return;
        }
        bool complete = true;
#define MDLRT_FREEIMAGE_RESOLVE(name) complete = resolve(m_api.name, "FreeImage_" #name) && complete;
        MDLRT_FREEIMAGE_FUNCTIONS(MDLRT_FREEIMAGE_RESOLVE)
#undef MDLRT_FREEIMAGE_RESOLVE
        if (!complete) {
            m_failure = "the FreeImage library lacks a function the image plug-in needs";
            return;
        }
        m_api.Initialise(FALSE);
        m_ready = true;
    }
    ~LoadedFreeImage()
    {
        if (m_ready)
            m_api.DeInitialise();
        if (m_handle)
            dlclose(m_handle);
    }
    LoadedFreeImage(const LoadedFreeImage&) = delete;
    LoadedFreeImage& operator=(const LoadedFreeImage&) = delete;

    const FreeImageFunctions* api() const { return m_ready ? &m_api : nullptr; }
    const char* failure() const { return m_failure; }

private:
    template <typename Function>
    bool resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        return function != nullptr;
    }

    void* m_handle = nullptr;
    FreeImageFunctions m_api;
    const char* m_failure = "";
    bool m_ready = false;
};

const LoadedFreeImage& loadedFreeImage()
{
    static const LoadedFreeImage library;
    return library;
}

} // namespace

const FreeImageFunctions* openFreeImage(const char** failure)
{
    const LoadedFreeImage& library = loadedFreeImage();
    if (failure)
        *failure = library.failure();
    return library.api();
}

const FreeImageFunctions& freeImage()
{
    return *loadedFreeImage().api();
}

} // namespace mdlrt::freeimage
