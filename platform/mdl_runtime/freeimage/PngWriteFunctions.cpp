/*
 * Fills the table of libpng functions that the encoder calls, on the first openPng, and keeps the
 * outcome, good or bad, for later calls.
 */
#include "platform/mdl_runtime/freeimage/PngWriteFunctions.h"

#include "platform/mdl_runtime/freeimage/OpenedLibrary.h"

namespace mdlrt::freeimage {
namespace {

// The library and its functions, resolved once and kept until the process ends.
struct LoadedPng {
    LoadedPng() : library("libpng16.so.16")
    {
// Once complete is false, further lookups are skipped.
#define MDLRT_PNG_RESOLVE(name) complete = complete && library.resolve(api.name, "png_" #name);
        MDLRT_PNG_FUNCTIONS(MDLRT_PNG_RESOLVE)
#undef MDLRT_PNG_RESOLVE
        if (!complete)
            failure = library.loaded() ? "the PNG library lacks a function the image plug-in needs"
                                       : "the PNG library (libpng16.so.16) cannot be loaded";
    }

    // Must stay declared before complete, whose initialiser asks it whether the library loaded;
    // members are initialised in declaration order.
    OpenedLibrary library;
    PngFunctions api;
    bool complete = library.loaded();
    const char* failure = "";
};

} // namespace

const PngFunctions* openPng(const char** failure)
{
    static const LoadedPng png;
    if (failure)
        *failure = png.failure;
    return png.complete ? &png.api : nullptr;
}

} // namespace mdlrt::freeimage
