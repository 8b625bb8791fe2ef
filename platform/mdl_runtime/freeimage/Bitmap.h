#pragma once
// A FreeImage bitmap owned by a unique pointer, unloaded when it goes.

#include "platform/mdl_runtime/freeimage/Library.h"

#include <memory>

namespace mdlrt::freeimage {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { freeImage().Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace mdlrt::freeimage
