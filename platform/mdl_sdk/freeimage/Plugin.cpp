// The image plug-in "nv_freeimage": PNG, JPEG, TIFF, EXR, HDR, TGA and BMP through FreeImage.
// FreeImage is shared with the program, which uses it for its own codecs: the plug-in only
// balances its initialisation (FreeImage counts them) and never installs a message handler,
// which would outlive the plug-in's code.

#include "platform/mdl_sdk/freeimage/Codec.h"
#include "platform/mdl_sdk/src/PluginAbi.h"

#include <FreeImage.h>

#include <string>
#include <string_view>

namespace {

namespace nl = mi::neuraylib;

void setText(mi::IString* text, const std::string& value)
{
    if (text)
        text->set_c_str(value.c_str());
}

class FreeImagePlugin final : public mi::base::Interface_implement<mdlrt::IImage_plugin> {
public:
    FreeImagePlugin() { FreeImage_Initialise(FALSE); }
    ~FreeImagePlugin() override { FreeImage_DeInitialise(); }

    const char* get_name() const override { return "nv_freeimage"; }
    const char* get_type() const override { return "image"; }

    nl::ICanvas* decode(const void* bytes, mi::Size size, const char* name, const nl::IImage_api* images,
                        mi::IString* error) const override
    {
        if (!bytes || !images) {
            setText(error, "nothing to decode");
            return nullptr;
        }
        // Nothing may throw across the library boundary (allocations of texts included).
        try {
            std::string reason;
            nl::ICanvas* canvas = mdlrt::freeimage::decodeImage(static_cast<const unsigned char*>(bytes), size,
                                                                name ? name : "", *images, reason);
            if (!canvas)
                setText(error, reason);
            return canvas;
        } catch (...) {
            setText(error, "out of memory while decoding");
            return nullptr;
        }
    }

    mi::Sint32 encode(const nl::ICanvas* canvas, const char* format, const char* path, mi::IString* error) const override
    {
        if (!canvas || !format || !path || !*path) {
            setText(error, "a canvas, a format and a path are needed");
            return -1;
        }
        try {
            std::string reason;
            if (mdlrt::freeimage::encodeImage(*canvas, format, path, reason))
                return 0;
            setText(error, reason);
        } catch (...) {
            setText(error, "out of memory while encoding");
        }
        return -1;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) mi::base::IInterface* mdlrt_plugin_factory(mi::Uint32 abiVersion)
{
    if (abiVersion != mdlrt::pluginAbiVersion)
        return nullptr;
    try {
        return static_cast<mdlrt::IRuntime_plugin*>(new FreeImagePlugin());
    } catch (...) {
        return nullptr;
    }
}
