#pragma once
// Which decoder may read a file: formats with a signature are recognised by it alone, never
// by their name; Targa, which has none, by its name and a plausible header.

#include <FreeImage.h>

#include <cstddef>
#include <string>

namespace mdlrt::freeimage {

// FIF_UNKNOWN with the reason in `error` when no supported format fits.
FREE_IMAGE_FORMAT detectFormat(const unsigned char* bytes, std::size_t size, const std::string& name, std::string& error);

} // namespace mdlrt::freeimage
