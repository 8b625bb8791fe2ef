#pragma once
// A FreeImage bitmap owned by a unique pointer, unloaded when it goes.

#include <FreeImage.h>

#include <memory>

namespace mdlrt::freeimage {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace mdlrt::freeimage
