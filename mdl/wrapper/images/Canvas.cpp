#include "mdl/wrapper/images/Canvas.h"

#include "mdl/wrapper/images/BaseCanvas.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/images/PixelTypes.h"

#include "image/surfaces/Surface.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Zelk::IRay {

namespace {

struct KindInfo
{
    const char* name;
    int32_t pixelType;
};

constexpr std::array<KindInfo, 20> KINDS{{
    {"result", PT_RGBA}, {"result_fp", PT_COLOR}, {"diffuse", PT_RGBA}, {"specular", PT_RGBA},
    {"glossy", PT_RGBA}, {"emission", PT_RGBA}, {"shadow", PT_RGBA}, {"alpha", PT_RGBA},
    {"depth", PT_FLOAT32}, {"distance", PT_FLOAT32}, {"State::parametric_uv", PT_FLOAT32_4},
    {"generated_material_id", PT_SINT32}, {"material_id", PT_SINT32}, {"object_id", PT_SINT32},
    {"irradiance", PT_RGB_FP}, {"texture_coordinate[0]", PT_RGB_FP}, {"State::normal", PT_RGB_FP},
    {"ambient_occlusion", PT_FLOAT32}, {"normal", PT_FLOAT32_3}, {"", PT_RGBA},
}};

// Surface format -> pixel type, with the format to convert to first (PF_UNKNOWN: none).
struct SurfaceMapping
{
    int32_t pixelType = -1;
    Surfaces::SurfaceFormat convertTo = Surfaces::PF_UNKNOWN;
};

SurfaceMapping mappingFor(Surfaces::SurfaceFormat format)
{
    using namespace Surfaces;
    switch (format) {
    case PF_LUM8: return {PT_SINT8, PF_UNKNOWN};
    case PF_RGB8: return {PT_RGB, PF_UNKNOWN};
    case PF_BGR8: return {PT_RGB, PF_RGB8};
    case PF_RGBA8: return {PT_RGBA, PF_UNKNOWN};
    case PF_BGRA8: return {PT_RGBA, PF_RGBA8};
    case PF_LUM16: return {PT_FLOAT32, PF_LUM32F};
    case PF_RGB16: return {PT_RGB_16, PF_UNKNOWN};
    case PF_RGBA16: return {PT_RGBA_16, PF_UNKNOWN};
    case PF_LUM16F: return {PT_FLOAT32, PF_LUM32F};
    case PF_RGB16F: return {PT_FLOAT32_3, PF_RGB32F};
    case PF_RGBA16F: return {PT_FLOAT32_4, PF_RGBA32F};
    case PF_LUM32F: return {PT_FLOAT32, PF_UNKNOWN};
    case PF_RGB32F: return {PT_FLOAT32_3, PF_UNKNOWN};
    case PF_RGBA32F: return {PT_COLOR, PF_UNKNOWN};
    default: return {};
    }
}

bool isPacked(const Surfaces::Surface& surface)
{
    return surface.desc.stride == int64_t(surface.getRowSize());
}

// A copy with packed rows in the source's row order, pixels aligned to 64 bytes.
std::shared_ptr<Surfaces::Surface> packedCopy(const Surfaces::Surface& source)
{
    Surfaces::SurfaceDesc desc = source.desc;
    desc.stride = int64_t(Surfaces::getBytesPerPixel(desc.pixelFormat)) * desc.width;
    auto copy = std::make_shared<Surfaces::Surface>(desc, 64);
    const size_t rowBytes = size_t(desc.stride);
    for (uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(copy->row(y), source.row(y), rowBytes);
    return copy;
}

} // namespace

std::string pixelTypeName(int32_t pixelType)
{
    const char* name = getPixelTypeName(pixelType);
    return name ? name : "";
}

int32_t pixelTypeFromName(const std::string& name)
{
    for (int code = 0; code < PIXEL_TYPE_NONE; ++code)
        if (name == getPixelTypeName(code))
            return code;
    return -1;
}

uint32_t pixelTypeSize(int32_t pixelType)
{
    return getPixelTypeSize(pixelType);
}

Canvas::Canvas(int32_t kind, uint64_t width, uint64_t height)
    : kind(kind), pixelType(getDefaultPixelType(kind)), width(width), height(height)
{
    const uint64_t pixelSize = pixelTypeSize(pixelType);
    if (width != 0 && height > UINT64_MAX / width / pixelSize)
        throw std::bad_alloc();
    const size_t bytes = size_t(width * height * pixelSize);
    data = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
    if (!data)
        throw std::bad_alloc();
    ownsData = true;
}

Canvas::Canvas(Context* context, int32_t kind, int32_t pixelType, uint64_t width, uint64_t height)
    : kind(kind), pixelType(pixelType), width(width), height(height)
{
    auto* iray = dynamic_cast<IRayContext*>(context);
    mi::neuraylib::INeuray* neuray = iray ? iray->getNeuray() : nullptr;
    const std::string name = pixelTypeName(pixelType);
    if (!neuray || name.empty() || width > UINT32_MAX || height > UINT32_MAX)
        return;
    // Asked anew each time: the component exists only while the runtime runs.
    const mi::base::Handle<mi::neuraylib::IImage_api> imageApi(neuray->get_api_component<mi::neuraylib::IImage_api>());
    if (!imageApi)
        return;
    // The runtime's own name for every type, the 16-bit ones included, so that its pixel
    // size matches the one this canvas states.
    const mi::base::Handle<mi::neuraylib::ICanvas> created(
        imageApi->create_canvas(name.c_str(), mi::Uint32(width), mi::Uint32(height), 1, false, 0.0f));
    if (!created)
        return;
    baseCanvas = mi::base::Handle<BaseCanvas>(new BaseCanvas(created.get()));
    data = static_cast<unsigned char*>(baseCanvas->get_data());
}

Canvas::Canvas(int32_t pixelType, const std::shared_ptr<Surfaces::Surface>& surface)
    : pixelType(pixelType),
      width(surface->desc.width),
      height(surface->desc.height),
      data(surface->pixels),
      surface(surface)
{
}

Canvas::~Canvas()
{
    if (ownsData)
        std::free(data);
}

std::shared_ptr<Canvas> Canvas::create(int32_t kind, uint64_t width, uint64_t height)
{
    return std::make_shared<Canvas>(kind, width, height);
}

std::shared_ptr<Canvas> Canvas::create(Context* context, int32_t pixelType, uint64_t width, uint64_t height)
{
    auto canvas = std::make_shared<Canvas>(context, KIND_NONE, pixelType, width, height);
    return canvas->baseCanvas ? canvas : nullptr;
}

std::shared_ptr<Canvas> Canvas::createForKind(Context* context, int32_t kind, uint64_t width, uint64_t height)
{
    auto canvas = std::make_shared<Canvas>(context, kind, getDefaultPixelType(kind), width, height);
    return canvas->baseCanvas ? canvas : nullptr;
}

std::shared_ptr<Canvas> Canvas::fromSurface(const Surfaces::Surface& surface)
{
    if (mappingFor(surface.desc.pixelFormat).pixelType < 0 || !surface.hasPixels())
        return {};
    return wrapSurface(packedCopy(surface));
}

std::shared_ptr<Canvas> Canvas::wrapSurface(std::shared_ptr<Surfaces::Surface> surface)
{
    if (!surface || !surface->hasPixels())
        return {};
    const SurfaceMapping mapping = mappingFor(surface->desc.pixelFormat);
    if (mapping.pixelType < 0)
        return {};
    if (mapping.convertTo != Surfaces::PF_UNKNOWN) {
        std::shared_ptr<Surfaces::Surface> converted;
        surface->convertShared(converted, mapping.convertTo);
        surface = std::move(converted);
    }
    // The runtime reads rows back to back from the first pixel: padded or bottom-up
    // rows would be read as garbage, so such surfaces are packed first.
    if (!surface || !surface->hasPixels())
        return {};
    if (!isPacked(*surface))
        surface = packedCopy(*surface);
    return std::make_shared<Canvas>(mapping.pixelType, surface);
}

uint64_t Canvas::wrapCopyBytes(const Surfaces::Surface& surface)
{
    const SurfaceMapping mapping = mappingFor(surface.desc.pixelFormat);
    const uint64_t pixels = uint64_t(surface.desc.width) * surface.desc.height;
    if (mapping.pixelType < 0)
        return 0;
    if (mapping.convertTo != Surfaces::PF_UNKNOWN)
        return pixels * Surfaces::getBytesPerPixel(mapping.convertTo);
    return isPacked(surface) ? 0 : pixels * Surfaces::getBytesPerPixel(surface.desc.pixelFormat);
}

std::string Canvas::getName() const
{
    return kind >= 0 && kind < int32_t(KINDS.size()) ? KINDS[size_t(kind)].name : KINDS[0].name;
}

int32_t Canvas::getDefaultPixelType(int32_t kind)
{
    return kind >= 0 && kind < int32_t(KINDS.size()) ? KINDS[size_t(kind)].pixelType : PT_RGBA;
}

} // namespace Zelk::IRay
