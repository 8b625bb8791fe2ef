#pragma once
// FreeImage IO procedures over a QIODevice, and a count of short reads on this thread.

#include <FreeImage.h>

namespace Zelk::Image::Codec {

// FreeImage IO procedures over a QIODevice passed as the handle.
FreeImageIO makeFreeImageIO();

// Reads of these procedures on this thread that came up short of what was asked: a
// decoder that read past the end had a damaged file, whatever it reports.
unsigned shortReadsOnThisThread();

} // namespace Zelk::Image::Codec
