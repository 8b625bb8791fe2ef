#pragma once
// The one entry to our own image readers: Targa, Radiance, JPEG, WebP, GIF, one-channel EXR and later BMP.

#include "image/decoders/DecodedImage.h"
#include "image/decoders/ImageFileCheck.h"
#include "image/decoders/JpegReader.h"

#include <cstddef>
#include <optional>
#include <string>

// The formats decoded by our own readers or through a maintained system library instead of
// FreeImage's loaders (which corrupted memory on outside files): one entry for the program's
// codec and the MDL runtime's image plug-in alike.
namespace Zelk::Image::Checks {

// Targa, Radiance, JPEG, WebP and GIF; an EXR file of one channel (ExrReader.h) and a BMP file
// of a later info header (BmpReader.h), whose header is in `head`.
bool hasImageReader(ImageFileKind kind, const unsigned char* head, std::size_t headSize);

// The whole file through the reader of `kind` (header check included); `jpeg` holds the
// caller's FreeImage load flags for JPEG; an EXR file must be one of one channel. Why it failed;
// none on success.
[[nodiscard]] std::optional<std::string> readImageFile(ImageFileKind kind, const unsigned char* bytes, std::size_t size,
                                                       const JpegReadOptions& jpeg, DecodedImage& image);

} // namespace Zelk::Image::Checks
