#pragma once
// The FreeImage functions the codecs call, from the library opened on first use.

#include "core/libraries/SystemLibrary.h"

#include <FreeImage.h>
#include <QString>

namespace Zelk::Image::Codec {

// The FreeImage functions the codecs call. Only the header's declarations are used: the
// program does not link FreeImage, which with its many decoder libraries costs a large
// share of every small action's start-up; the library is opened on first use instead.
#define ZELK_FREEIMAGE_FUNCTIONS(X)                                                                                    \
    X(AllocateT) X(ConvertTo16Bits555) X(ConvertTo24Bits) X(ConvertTo32Bits) X(ConvertTo4Bits) X(ConvertTo8Bits)       \
    X(ConvertToGreyscale) X(ConvertToRGB16) X(ConvertToRGBA16) X(ConvertToRGBAF) X(ConvertToRGBF) X(ConvertToType)     \
    X(CreateICCProfile) X(CreateTag) X(DeleteTag) X(FIFSupportsExportBPP) X(FIFSupportsExportType)                     \
    X(FIFSupportsNoPixels) X(FIFSupportsReading) X(FIFSupportsWriting) X(GetBPP) X(GetBits) X(GetColorType)            \
    X(GetDotsPerMeterX) X(GetDotsPerMeterY) X(GetFIFCount) X(GetFIFDescription) X(GetFIFExtensionList)                 \
    X(GetFileTypeFromHandle) X(GetFormatFromFIF) X(GetHeight) X(GetICCProfile) X(GetImageType) X(GetInfoHeader)        \
    X(GetMetadata) X(GetPalette) X(GetPitch) X(GetScanLine) X(GetTagLength) X(GetTagValue) X(GetWidth) X(Initialise)   \
    X(IsPluginEnabled) X(IsTransparent) X(LoadFromHandle) X(Rescale) X(SaveToHandle) X(SetDotsPerMeterX)               \
    X(SetDotsPerMeterY) X(SetMetadata) X(SetOutputMessage) X(SetTagCount) X(SetTagKey) X(SetTagLength) X(SetTagType)   \
    X(SetTagValue) X(Threshold) X(Unload)

struct FreeImageApi
{
#define ZELK_FREEIMAGE_POINTER(name) decltype(&::FreeImage_##name) name = nullptr;
    ZELK_FREEIMAGE_FUNCTIONS(ZELK_FREEIMAGE_POINTER)
#undef ZELK_FREEIMAGE_POINTER
};

// Opens the named library and resolves every function; the table names the library or the
// first function missing when it cannot be used. A complete library is initialised once and
// stays loaded: FreeImage keeps its plug-in table in global state.
Zelk::Core::SystemLibraryTable<FreeImageApi> loadFreeImageApi(const char* library);

// The system's FreeImage ("libfreeimage.so.3"), opened on the first call. The image
// runtime's own plug-in may hold the same library and balances its own initialisation;
// the reference taken here lasts as long as the process, so neither disturbs the other.
class FreeImageLibrary
{
public:
    // False when FreeImage cannot be used; the reason is logged once.
    static bool available();
    static QString loadError();
    // The functions; only after available() returned true.
    static const FreeImageApi& api();
};

// The FreeImage format of a file extension (case-insensitive; FIF_UNKNOWN for none): the
// first plug-in whose format name or extension list holds it, as FreeImage_GetFIFFromFilename
// answers. That function splits the lists with strtok, whose state all threads share; this
// table is built once and may be read from any thread. Only after available() returned true.
FREE_IMAGE_FORMAT fifFromExtension(const QByteArray& extension);

// Shorthand for the call sites behind an available() check.
inline const FreeImageApi& freeImage()
{
    return FreeImageLibrary::api();
}

} // namespace Zelk::Image::Codec
