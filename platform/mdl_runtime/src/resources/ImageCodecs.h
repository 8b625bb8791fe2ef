#pragma once
// The image codecs of one runtime: the image plug-ins it loaded. Everything in the runtime
// that turns files into pixels or pixels into files goes through here: the "Image" element
// (and with it the images of textures in loaded modules) decodes, the module writer encodes
// canvas images when it bundles resources.

#include "platform/mdl_runtime/src/PluginAbi.h"

#include "mi/Images.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mdlrt {

class ImageCodecs {
public:
    ImageCodecs();
    ~ImageCodecs();
    ImageCodecs(const ImageCodecs&) = delete;
    ImageCodecs& operator=(const ImageCodecs&) = delete;

    // Adds the codec of a loaded plug-in; `library` keeps the plug-in's code loaded for as
    // long as the codec is held (decoding may outlive the runtime object).
    void add(mi::base::Handle<const IImage_plugin> plugin, std::shared_ptr<void> library);
    bool empty() const;

    // The size the header of an image file declares (0 x 0 when only its decode tells), once
    // a plug-in found that it passes every check its decode makes before allocating; false
    // with the reason in `error`. The file as for decodeFile; no pixel is decoded.
    bool inspectFile(const std::string& file, mi::Uint32& width, mi::Uint32& height, std::string& error) const;

    // The canvas of an image file: an absolute path, or "<container>:<member>" for a member of
    // an MDL archive or MDLE file. One layer, row 0 = top row; gamma 2.2 for 8- and 16-bit
    // pixel types, 1.0 for float ones. Null with the reason in `error` (unreadable, above
    // 256 MiB, damaged, or no plug-in decodes it). A decode without memory throws
    // std::bad_alloc: it says nothing of the file. rowsDecoded, when set, hears the part of the
    // decode done (IDecode_progress).
    mi::base::Handle<mi::neuraylib::ICanvas> decodeFile(const std::string& file, std::string& error,
                                                        const std::function<void(float)>& rowsDecoded = {}) const;
    // The same for bytes already in memory; `name` is for messages.
    mi::base::Handle<mi::neuraylib::ICanvas> decode(const std::string& bytes, const std::string& name,
                                                    std::string& error,
                                                    const std::function<void(float)>& rowsDecoded = {}) const;

    // The file format a canvas of this pixel type is written in: "png" for 8- and 16-bit
    // pixel types ("Sint8", "Rgb", "Rgba", "Rgb_16", "Rgba_16"), "exr" for float and
    // shared-exponent ones; empty for types without a lossless file form ("Sint32", unknown).
    static std::string encodedFormat(const char* pixelType);
    // Writes layer 0 of the canvas to `path` in encodedFormat(its pixel type); the path's
    // extension is the caller's choice. False with the reason in `error`; no file is left
    // behind on failure. rowsWritten, when set, hears the part of the image encoded as it goes.
    bool encodeFile(const mi::neuraylib::ICanvas& canvas, const std::string& path, std::string& error,
                    const std::function<void(float)>& rowsWritten = {}) const;

private:
    struct Codec {
        std::shared_ptr<void> library; // declared first: released after the plug-in object
        mi::base::Handle<const IImage_plugin> plugin;
    };
    std::vector<Codec> snapshot() const;

    mutable std::mutex m_mutex;
    std::vector<Codec> m_codecs;
    mi::base::Handle<mi::neuraylib::IImage_api> m_images;
};

// Reads a resource file: an absolute path, or "<container>:<member>" inside an MDL archive or
// MDLE file. False with the reason in `error`; files above 256 MiB are refused unread.
bool readResourceBytes(const std::string& file, std::string& bytes, std::string& error);

// Whether `file` names an existing regular file or a member "<container>:<member>" of one.
bool resourceFileExists(const std::string& file);

} // namespace mdlrt
