#pragma once
// The plug-in's two directions through FreeImage: files into runtime canvases, canvases into
// files. Nothing throws; failures come back as a reason.

#include "mi/Images.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace mdlrt::freeimage {

// Decoders that share state inside FreeImage (OpenEXR) run one at a time.
std::mutex& exrMutex();

// A canvas of the runtime (made through `images`), one layer, row 0 = top row; null with the
// reason when the file is damaged, too large or not in a readable format.
mi::neuraylib::ICanvas* decodeImage(const unsigned char* bytes, std::size_t size, const std::string& name,
                                    const mi::neuraylib::IImage_api& images, std::string& error);

// Writes layer 0 of the canvas as "png" (8- and 16-bit pixel types) or "exr" (32-bit float
// samples, lossless compression) to `path`; false with the reason, leaving no file behind.
bool encodeImage(const mi::neuraylib::ICanvas& canvas, const std::string& format, const std::string& path,
                 std::string& error);

} // namespace mdlrt::freeimage
