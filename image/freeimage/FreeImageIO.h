#pragma once
// FreeImage IO procedures over a QIODevice, and counts of short reads and refused writes on
// this thread.

#include <FreeImage.h>

namespace Zelk::Image::Codec {

// FreeImage IO procedures over a QIODevice passed as the handle.
FreeImageIO makeFreeImageIO();

// Reads of these procedures on this thread that came up short of what was asked: a
// decoder that read past the end had a damaged file, whatever it reports.
unsigned shortReadsOnThisThread();

// Writes of these procedures on this thread that the device did not take whole: an encoder
// that failed after one failed for the device, whatever it reports.
unsigned refusedWritesOnThisThread();

} // namespace Zelk::Image::Codec
