#pragma once
// The canvas record: packed pixel rows handed to or read back from the runtime, and its pixel types.

#include <mi/BaseInterface.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Zelk::Surfaces {
class Surface;
}

namespace Zelk::IRay {

class BaseCanvas;
class Context;

// Pixel type codes of a canvas, in the order of the runtime's pixel type names.
enum CanvasPixelType : int32_t {
    PT_SINT8 = 0,
    PT_SINT32 = 1,
    PT_RGB = 2,
    PT_RGBA = 3,
    PT_RGBE = 4,
    PT_RGBEA = 5,
    PT_RGB_16 = 6,
    PT_RGBA_16 = 7,
    PT_RGB_FP = 8,
    PT_FLOAT32 = 9,
    PT_FLOAT32_2 = 10,
    PT_FLOAT32_3 = 11,
    PT_FLOAT32_4 = 12,
    PT_COLOR = 13,
};

// The runtime's name of a pixel type code; empty outside the table.
std::string pixelTypeName(int32_t pixelType);
// The code of a runtime pixel type name; -1 when unknown.
int32_t pixelTypeFromName(const std::string& name);
// Bytes per pixel; 0 outside the table.
uint32_t pixelTypeSize(int32_t pixelType);

// Render result held by a canvas's pixels; KIND_NONE for plain pixel blocks.
constexpr int32_t KIND_NONE = 19;

// A block of packed pixel rows, top row first, handed to or read back from the runtime.
// Keeps alive whatever owns the memory: a surface, a runtime canvas or its own buffer. Fields are fixed
// after construction; only the pixels may change.
class Canvas
{
public:
    int32_t kind = KIND_NONE;
    int32_t pixelType = PT_RGBA;
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned char* data = nullptr;
    bool ownsData = false;
    float gamma = 1.0f;
    // The runtime canvas the pixels live in, for canvases the runtime made.
    mi::base::Handle<BaseCanvas> baseCanvas;
    std::shared_ptr<Surfaces::Surface> surface;

    // Pixels in a new runtime canvas. Without an image API, or when the runtime refuses,
    // the canvas has no runtime canvas and no pixels.
    Canvas(Context* context, int32_t kind, int32_t pixelType, uint64_t width, uint64_t height);

    // Own zeroed buffer, pixel type from the kind's default. Throws std::bad_alloc.
    Canvas(int32_t kind, uint64_t width, uint64_t height);
    // Shares the surface's pixels as they are.
    Canvas(int32_t pixelType, const std::shared_ptr<Surfaces::Surface>& surface);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    static std::shared_ptr<Canvas> create(int32_t kind, uint64_t width, uint64_t height);
    // Through the runtime, kind KIND_NONE; empty when the runtime made no canvas.
    static std::shared_ptr<Canvas> create(Context* context, int32_t pixelType, uint64_t width, uint64_t height);
    static std::shared_ptr<Canvas> createForKind(Context* context, int32_t kind, uint64_t width, uint64_t height);
    // A canvas over a packed private copy; empty when the format has no pixel type.
    static std::shared_ptr<Canvas> fromSurface(const Surfaces::Surface& surface);
    // A canvas sharing the surface's pixels, converted first when the format needs it;
    // empty for an empty pointer or a format without a pixel type.
    static std::shared_ptr<Canvas> wrapSurface(std::shared_ptr<Surfaces::Surface> surface);
    // The bytes wrapSurface allocates beside the surface for its conversion and packing: 0 when
    // the canvas shares the surface's pixels as they are.
    static uint64_t wrapCopyBytes(const Surfaces::Surface& surface);

    std::string getName() const;
    static int32_t getDefaultPixelType(int32_t kind);
};

} // namespace Zelk::IRay
