#pragma once
// Targa, Radiance and JPEG files through our readers (image/decoders), which stand in for
// FreeImage's loaders of those formats: the canvas the FreeImage path would have made.

#include "image/decoders/ImageFileCheck.h"
#include "mi/Images.h"

#include <cstddef>
#include <functional>
#include <string>

namespace mdlrt::freeimage {

// The reader of `kind` (JPEG with the plug-in's FreeImage flag JPEG_ACCURATE). Grey as "Sint8",
// colour as "Rgb", or "Rgba" for alpha or a transparency table (FreeImage's rule), Radiance as
// "Rgb_fp"; null with the reason for a refused or damaged file.
mi::neuraylib::ICanvas* decodeWithOwnReader(Zelk::Image::Checks::ImageFileKind kind, const unsigned char* bytes, std::size_t size,
                                            const mi::neuraylib::IImage_api& images, std::string& error);

// A JPEG file as decodeWithOwnReader gives it, its rows decoded straight into the canvas's
// ("Sint8" or "Rgb"); rowsDecoded, when set, hears the part of the rows decoded.
mi::neuraylib::ICanvas* decodeJpeg(const unsigned char* bytes, std::size_t size,
                                   const mi::neuraylib::IImage_api& images, std::string& error,
                                   const std::function<void(float)>& rowsDecoded);

} // namespace mdlrt::freeimage
