#pragma once
// The memory one image decode may take, counted from the header before anything is allocated.

#include "image/decoders/ImageFileCheck.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Zelk::Image::Checks {

// The memory one image decode may take for its pixels, counted from the header before the
// decoder allocates: our readers' decoded image, or FreeImage's bitmap with the 32-bit copy
// the callers convert it to and, for WebP, the loader's own decode buffers.
constexpr uint64_t kDefaultDecodeBytes = uint64_t(2) << 30;

// Mebibytes that lower the budget for a machine of less memory; it is never raised. The file
// size is no bound: a legal file of a few dozen bytes holds an image of one colour of any size.
constexpr const char* kDecodeBudgetVariable = "VORNIK_DECODE_BUDGET_MIB";

// The budget `mebibytes` (the variable's text, or null) gives: the default unless it is a
// positive number below it.
uint64_t decodeBudgetFrom(const char* mebibytes);

// The budget of this process, read from the environment on every decode.
uint64_t maxDecodeBytes();

// The bytes FreeImage takes to decode a width x height file of `kind` whose bitmap has
// `bitsPerPixel` (as its header-only load reports), with the conversion to 32 bits below that.
// WebP's loader decodes into a buffer of its own and copies: 10 bytes per pixel measured for
// a 24-bit image, 7 beyond the bitmap.
uint64_t freeImageDecodeBytes(ImageFileKind kind, uint64_t width, uint64_t height, unsigned bitsPerPixel);

// Whether `bytes` can be allocated at this moment: a decoder that says no more than that it
// failed (FreeImage) failed for want of memory, not for its file, when its checked header's
// pixels cannot be had.
bool memoryAvailable(uint64_t bytes);

// Why `bytes` do not fit the budget; none when they do.
[[nodiscard]] std::optional<std::string> decodeBudgetRefusal(uint64_t bytes, uint64_t width, uint64_t height);

} // namespace Zelk::Image::Checks
