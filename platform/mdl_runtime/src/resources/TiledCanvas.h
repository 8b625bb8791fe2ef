#pragma once
// Canvases owned by the runtime (one tile per layer) and the image API that makes them.

#include "mi/Images.h"

#include <cstddef>

namespace mdlrt {

// Layout of a pixel type; components == 0 for an unknown name.
struct PixelLayout {
    mi::Uint32 components = 0;
    mi::Uint32 bytesPerComponent = 0;
    std::size_t bytesPerPixel() const;
};
PixelLayout pixelLayout(const char* pixelType);

// Null on the same conditions as IImage_api::create_canvas.
mi::neuraylib::ICanvas* createCanvas(const char* pixelType, mi::Uint32 width, mi::Uint32 height, mi::Uint32 layers,
                                     bool isCubemap, mi::Float32 gamma);
// A runtime-owned copy of any canvas (ours or the caller's), null when it cannot be read.
mi::neuraylib::ICanvas* copyCanvas(const mi::neuraylib::ICanvas& source);

mi::neuraylib::IImage_api* createImageApi();

} // namespace mdlrt
