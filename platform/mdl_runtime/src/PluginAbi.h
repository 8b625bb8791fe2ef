#pragma once
// The binary interface between the runtime and its plug-in libraries (image codecs, ...).
// A plug-in exports `mdlrt_plugin_factory`; the runtime calls it once with its ABI version
// and keeps the returned plug-in until the library goes.

#include "mi/BaseInterface.h"
#include "mi/DataTypes.h"
#include "mi/Images.h"

namespace mdlrt {

constexpr mi::Uint32 pluginAbiVersion = 4;
constexpr const char* pluginEntryName = "mdlrt_plugin_factory";

class IRuntime_plugin : public mi::base::IInterface {
public:
    MI_INTERFACE_ID(mi::base::IInterface, 0x7C5E2A40, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3040ULL)
    virtual const char* get_name() const = 0;
    // "image" for image codecs.
    virtual const char* get_type() const = 0;
};

// Hears how far one encode is: the part of the image's rows written, from 0 to 1, rising.
// Called on the encoding thread.
class IEncode_progress {
public:
    virtual void rows_written(mi::Float32 part) = 0;

protected:
    ~IEncode_progress() = default;
};

// Hears how far one decode is, from 0 to 1, rising: the part of the image's rows decoded, or of
// its file read where the decoder decodes as it reads. Called on the decoding thread.
class IDecode_progress {
public:
    virtual void rows_decoded(mi::Float32 part) = 0;

protected:
    ~IDecode_progress() = default;
};

// An image codec ("image" plug-ins that offer it). The runtime hands over the bytes of a file
// it read itself and the image API whose canvases the plug-in fills, so decoded canvases
// belong to the runtime and outlive the plug-in library.
class IImage_plugin : public IRuntime_plugin {
public:
    MI_INTERFACE_ID(IRuntime_plugin, 0x7C5E2A41, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3041ULL)
    // The size an image file's header declares, once the file passed every check a decode
    // makes before it allocates (its format, its header, the decode budget): true with the
    // width and height (0 x 0 when only the decode tells), false with the reason in `error`.
    // A file inspected may still fail its decode (damaged pixels, a budget a decoder counts
    // as it reads).
    // No pixel is decoded. `name` is used in messages only.
    virtual bool inspect(const void* bytes, mi::Size size, const char* name, const mi::neuraylib::IImage_api* images,
                         mi::Uint32* width, mi::Uint32* height, mi::IString* error) const = 0;
    // The canvas of an image file (one layer, row 0 = top row), or null with the reason in
    // `error`; `outOfMemory` is set when the decode failed for want of memory, which the
    // runtime does not take for a damaged file. `progress`, when given, hears the rows as they
    // are decoded.
    virtual mi::neuraylib::ICanvas* decode(const void* bytes, mi::Size size, const char* name,
                                           const mi::neuraylib::IImage_api* images, mi::IString* error,
                                           bool* outOfMemory, IDecode_progress* progress) const = 0;
    // Writes layer 0 of the canvas to `path` in `format` ("png" for 8- and 16-bit pixel types,
    // "exr" for float ones): 0 written, -1 with the reason in `error` (no file is left behind).
    // `progress`, when given, hears the rows as they are encoded.
    virtual mi::Sint32 encode(const mi::neuraylib::ICanvas* canvas, const char* format, const char* path,
                              mi::IString* error, IEncode_progress* progress) const = 0;
};

// Null when the plug-in does not support that ABI version.
using PluginFactory = mi::base::IInterface* (*)(mi::Uint32 abiVersion);

} // namespace mdlrt
