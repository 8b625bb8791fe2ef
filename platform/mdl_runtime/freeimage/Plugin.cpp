// The image plug-in "nv_freeimage": PNG, TIFF, EXR and BMP through FreeImage; HDR, TGA and
// JPEG through the readers of image/decoders; PNG files written by libpng from the canvas's rows.
// FreeImage is opened on the first decode or encode (Library.h), initialised once and
// balanced when the plug-in is unloaded; the plug-in never installs a message handler,
// which would outlive the plug-in's code.

#include "platform/mdl_runtime/freeimage/Codec.h"
#include "platform/mdl_runtime/freeimage/Library.h"
#include "platform/mdl_runtime/src/PluginAbi.h"

#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace {

namespace nl = mi::neuraylib;

// Callers may pass a null text when they do not want the reason.
void setText(mi::IString* text, const std::string& value)
{
    if (text)
        text->set_c_str(value.c_str());
}

// Holds no state of its own beyond the inherited reference count. The three operations share one
// order: check the arguments, make sure the library is open, then work inside a try block that
// turns exceptions into a failed result and a text.
class FreeImagePlugin final : public mi::base::Interface_implement<mdlrt::IImage_plugin> {
public:
    const char* get_name() const override { return "nv_freeimage"; }
    const char* get_type() const override { return "image"; }

    bool inspect(const void* bytes, mi::Size size, const char* name, const nl::IImage_api* images, mi::Uint32* width,
                 mi::Uint32* height, mi::IString* error) const override
    {
        // The error text is optional, but the other pointers are dereferenced below. A null name
        // is allowed and becomes an empty one.
        if (!bytes || !images || !width || !height) {
            setText(error, "nothing to inspect");
            return false;
        }
        if (!libraryReady(error))
            return false;
        try {
            std::string reason;
            if (mdlrt::freeimage::inspectImage(static_cast<const unsigned char*>(bytes), size, name ? name : "", *images,
                                               *width, *height, reason))
                return true;
            setText(error, reason);
        } catch (...) {
            setText(error, "out of memory while reading the header");
        }
        return false;
    }

    nl::ICanvas* decode(const void* bytes, mi::Size size, const char* name, const nl::IImage_api* images,
                        mi::IString* error, bool* outOfMemory, mdlrt::IDecode_progress* progress) const override
    {
        if (!bytes || !images) {
            setText(error, "nothing to decode");
            return nullptr;
        }
        if (!libraryReady(error))
            return nullptr;
        // Nothing may throw across the library boundary (allocations of texts included).
        try {
            // The reason is filled by the decoder and copied to the caller's text only when no
            // canvas comes back.
            std::string reason;
            std::function<void(float)> rowsDecoded;
            // Stays empty without a progress object, which tells the decoder there is nobody to
            // report to. The lambda keeps the bare pointer and takes no reference, so progress
            // must stay alive until decodeImage returns.
            if (progress)
                rowsDecoded = [progress](float part) { progress->rows_decoded(part); };
            nl::ICanvas* canvas = mdlrt::freeimage::decodeImage(static_cast<const unsigned char*>(bytes), size,
                                                                name ? name : "", *images, reason, rowsDecoded);
            if (!canvas)
                setText(error, reason);
            return canvas;
        } catch (const std::bad_alloc&) {
            // Set on this path alone and not cleared on the others, so the caller must start it at
            // false to tell lack of memory from a damaged image.
            if (outOfMemory)
                *outOfMemory = true;
            setText(error, "out of memory while decoding");
        } catch (...) {
            setText(error, "the decoder failed");
        }
        return nullptr;
    }

    mi::Sint32 encode(const nl::ICanvas* canvas, const char* format, const char* path, mi::IString* error,
                      mdlrt::IEncode_progress* progress) const override
    {
        // An empty path is refused like a null one. The format is only checked for null here; its
        // text goes to encodeImage as it is.
        if (!canvas || !format || !path || !*path) {
            setText(error, "a canvas, a format and a path are needed");
            return -1;
        }
        if (!libraryReady(error))
            return -1;
        try {
            std::string reason;
            std::function<void(float)> rowsWritten;
            // As in decode, the pointer is borrowed for the length of the call.
            if (progress)
                rowsWritten = [progress](float part) { progress->rows_written(part); };
            if (mdlrt::freeimage::encodeImage(*canvas, format, path, reason, rowsWritten))
                return 0;
            setText(error, reason);
        } catch (...) {
            setText(error, "out of memory while encoding");
        }
        return -1;
    }

private:
    // Runs before each operation, so a failure to open is reported by the call that needed the
    // library and not when the plug-in is created.
    static bool libraryReady(mi::IString* error)
    {
        // Starts as an empty text so that setText has a valid string even if no reason is filled
        // in.
        const char* failure = "";
        if (mdlrt::freeimage::openFreeImage(&failure))
            return true;
        setText(error, failure);
        return false;
    }
};

} // namespace

// C linkage keeps the name unmangled, so a host can look it up by that spelling. The version is
// compared before an object is made, because a host built for another interface layout would call
// through the wrong virtual table slots.
extern "C" __attribute__((visibility("default"))) mi::base::IInterface* mdlrt_plugin_factory(mi::Uint32 abiVersion)
{
    if (abiVersion != mdlrt::pluginAbiVersion)
        return nullptr;
    try {
        // The count starts at 1, and that reference passes to the caller, whose last release
        // deletes the plug-in.
        return static_cast<mdlrt::IRuntime_plugin*>(new FreeImagePlugin());
    } catch (...) {
        return nullptr;
    }
}
