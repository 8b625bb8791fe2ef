#pragma once
// EXR files of one channel, read by the channel's name through OpenEXR's core library.

#include "image/decoders/DecodedImage.h"

#include <cstddef>
#include <optional>
#include <string>

// FreeImage takes the lone channel of an EXR file for luminance whatever its name, so a file
// whose one channel is "R" comes out black. Such files are read here, through OpenEXR's core
// library (opened on the first such file), by the channel's name as OpenEXR's RGBA interface
// reads it: "Y" is grey; "R", "G" or "B" is that colour with the other two 0 and alpha 1; "A"
// is alpha over black. Scan-line and tiled files (their full-resolution level); a channel of
// another name, a subsampled one or a deep file is refused. Plain C++.
namespace Zelk::Image::Checks {

// The whole file; why it failed, none on success.
[[nodiscard]] std::optional<std::string> readSingleChannelExr(const unsigned char* bytes, std::size_t size,
                                                              DecodedImage& image);

} // namespace Zelk::Image::Checks
