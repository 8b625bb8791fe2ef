/*
 * Opens libpng at run time and fills a table of function pointers, handing it out only when
 * complete. The first openPng call builds the one static object; later calls return the same
 * table, or the same failure, without trying again.
 */
#include "platform/mdl_runtime/freeimage/PngLibrary.h"

#include <dlfcn.h>

namespace mdlrt::freeimage {
namespace {

// The library and its functions, resolved once; kept until the process ends.
class LoadedPng
{
public:
    LoadedPng()
    {
        m_handle = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            m_failure = "the PNG library (libpng16.so.16) cannot be loaded";
            return;
        }
        bool complete = true;
// The lookup stands left of &&, so the remaining names are still resolved after one is missing.
#define MDLRT_PNG_RESOLVE(name) complete = resolve(m_api.name, "png_" #name) && complete;
        MDLRT_PNG_FUNCTIONS(MDLRT_PNG_RESOLVE)
#undef MDLRT_PNG_RESOLVE
        if (!complete) {
            m_failure = "the PNG library lacks a function the image plug-in needs";
            return;
        }
        m_ready = true;
    }
    LoadedPng(const LoadedPng&) = delete;
    LoadedPng& operator=(const LoadedPng&) = delete;

    const PngFunctions* api() const { return m_ready ? &m_api : nullptr; }
    const char* failure() const { return m_failure; }

private:
    template <typename Function>
    bool resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(m_handle, name));
        return function != nullptr;
    }

    // There is no destructor to close this, so pointers in the table stay valid even during static
    // destruction.
    void* m_handle = nullptr;
    PngFunctions m_api;
    const char* m_failure = "";
    bool m_ready = false;
};

} // namespace

const PngFunctions* openPng(const char** failure)
{
    static const LoadedPng library;
    if (failure)
        *failure = library.failure();
    return library.api();
}

} // namespace mdlrt::freeimage
