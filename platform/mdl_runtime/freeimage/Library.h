#pragma once
// FreeImage, opened when the first image is decoded or encoded: a program that never touches
// an image does not load its codec stack (EXR, TIFF, RAW, WebP, JPEG 2000...) at start-up.

#include <FreeImage.h>

namespace mdlrt::freeimage {

// The FreeImage functions the plug-in calls, resolved from Debian's libfreeimage.so.3.
#define MDLRT_FREEIMAGE_FUNCTIONS(X)                                                                             \
    X(AllocateT) X(ConvertTo24Bits) X(ConvertTo32Bits) X(ConvertTo8Bits) X(ConvertToRGB16) X(ConvertToType)      \
    X(DeInitialise) X(FIFSupportsNoPixels) X(GetBPP) X(GetColorType) X(GetFormatFromFIF) X(GetHeight)            \
    X(GetImageType) X(GetPalette) X(GetScanLine) X(GetWidth) X(HasPixels) X(Initialise) X(IsTransparent)         \
    X(LoadFromHandle) X(SaveToHandle) X(Unload)

struct FreeImageFunctions
{
#define MDLRT_FREEIMAGE_POINTER(name) decltype(&::FreeImage_##name) name = nullptr;
    MDLRT_FREEIMAGE_FUNCTIONS(MDLRT_FREEIMAGE_POINTER)
#undef MDLRT_FREEIMAGE_POINTER
};

// Opens and initialises FreeImage once per process (thread-safe); null when the library or
// one of its functions is missing. Its text says why.
const FreeImageFunctions* openFreeImage(const char** failure = nullptr);
// The opened library; only after openFreeImage succeeded.
const FreeImageFunctions& freeImage();

} // namespace mdlrt::freeimage
