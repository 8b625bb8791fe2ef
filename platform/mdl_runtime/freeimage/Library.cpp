/*
 * Opens the FreeImage shared library on first use and hands out its table of functions. One static
 * object does the work in its constructor: it loads the library, resolves each listed function,
 * then initialises FreeImage. The outcome is kept for the life of the process, so a failed opening
 * is not tried again.
 */
#include "platform/mdl_runtime/freeimage/Library.h"

#include "platform/mdl_runtime/freeimage/OpenedLibrary.h"

namespace mdlrt::freeimage {
namespace {

// The library and its functions; initialised on open, balanced when the plug-in is unloaded.
class LoadedFreeImage
{
public:
    LoadedFreeImage() : m_library("libfreeimage.so.3")
    {
        bool complete = m_library.loaded();
// Once one name is missing, && skips the remaining lookups, so the table may be partly filled;
// api() therefore hands it out only when m_ready is set.
#define MDLRT_FREEIMAGE_RESOLVE(name) complete = complete && m_library.resolve(m_api.name, "FreeImage_" #name);
        MDLRT_FREEIMAGE_FUNCTIONS(MDLRT_FREEIMAGE_RESOLVE)
#undef MDLRT_FREEIMAGE_RESOLVE
        if (!complete) {
            m_failure = m_library.loaded() ? "the FreeImage library lacks a function the image plug-in needs"
                                           : "the FreeImage library (libfreeimage.so.3) cannot be loaded";
            return;
        }
        m_api.Initialise(FALSE);
        m_ready = true;
    }
    ~LoadedFreeImage()
    {
        // FreeImage is shut down only if it was initialised. Members are destroyed after this
        // body, so m_library still exists during the call.
        if (m_ready)
            m_api.DeInitialise();
    }
    // api() returns the address of a member, and a copy would call DeInitialise a second time.
    LoadedFreeImage(const LoadedFreeImage&) = delete;
    LoadedFreeImage& operator=(const LoadedFreeImage&) = delete;

    const FreeImageFunctions* api() const { return m_ready ? &m_api : nullptr; }
    const char* failure() const { return m_failure; }

private:
    OpenedLibrary m_library;
    FreeImageFunctions m_api;
    const char* m_failure = "";
    bool m_ready = false;
};

const LoadedFreeImage& loadedFreeImage()
{
    // C++ runs this initialisation once, even when several threads arrive together; the others
    // wait for it.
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
