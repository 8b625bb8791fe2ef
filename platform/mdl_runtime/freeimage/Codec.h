#pragma once
// The plug-in's two directions through FreeImage: files into runtime canvases, canvases into
// files. Failures come back as a reason; a want of memory throws std::bad_alloc, which the
// plug-in's entry points turn into their answers.

#include "mi/Images.h"

#include <cstddef>
#include <mutex>
#include <functional>
#include <string>

namespace mdlrt::freeimage {

// Decoders that share state inside FreeImage (OpenEXR) run one at a time.
std::mutex& exrMutex();

// The size a file's header declares once it passed the checks decodeImage makes before it
// allocates (for the formats our own readers decode, their header check: they count the decode
// budget as they read); false with the reason.
[[nodiscard]] bool inspectImage(const unsigned char* bytes, std::size_t size, const std::string& name,
                                const mi::neuraylib::IImage_api& images, mi::Uint32& width, mi::Uint32& height,
                                std::string& error);

// A canvas of the runtime (made through `images`), one layer, row 0 = top row; null with the
// reason when the file is damaged, too large or not in a readable format. rowsDecoded, when
// set, hears the part decoded: of the rows of a JPEG file, of the bytes FreeImage's loaders
// read of the formats they decode (their pixels decoded as they read them).
[[nodiscard]] mi::neuraylib::ICanvas* decodeImage(const unsigned char* bytes, std::size_t size, const std::string& name,
                                                  const mi::neuraylib::IImage_api& images, std::string& error,
                                                  const std::function<void(float)>& rowsDecoded = {});

// Writes layer 0 of the canvas as "png" (8- and 16-bit pixel types) or "exr" (32-bit float
// samples, lossless compression) to `path`; false with the reason, leaving no file behind.
// rowsWritten, when set, hears the part of the rows encoded as a PNG's rows go (an EXR is
// encoded at once and tells nothing).
bool encodeImage(const mi::neuraylib::ICanvas& canvas, const std::string& format, const std::string& path,
                 std::string& error, const std::function<void(float)>& rowsWritten = {});

} // namespace mdlrt::freeimage
