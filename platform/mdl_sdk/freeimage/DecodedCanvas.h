#pragma once
// Targa and Radiance files through our own readers (image/checks), which stand in for
// FreeImage's loaders of those formats: the canvas the FreeImage path would have made.

#include "mi/Images.h"

#include <cstddef>
#include <string>

namespace mdlrt::freeimage {

// `targa` chooses the Targa reader, else the Radiance one. Grey as "Sint8", colour as "Rgb",
// or "Rgba" for alpha or a transparency table (FreeImage's rule), Radiance as "Rgb_fp"; null
// with the reason for a refused or damaged file.
mi::neuraylib::ICanvas* decodeWithOwnReader(bool targa, const unsigned char* bytes, std::size_t size,
                                            const mi::neuraylib::IImage_api& images, std::string& error);

} // namespace mdlrt::freeimage
