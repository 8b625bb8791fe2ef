#include "platform/quelm_engine/src/schedule/OutputExport.h"

#include "platform/quelm_engine/src/image/ImageTransfer.h"

namespace Vornik::QuelmCpu {

namespace {

constexpr uint64_t pixelAlignment = 64;
constexpr uint32_t grayBits = 0x0Cu;
constexpr uint32_t componentBits = 0x50u;

} // namespace

uint8_t deliveredPixelFormat(uint32_t outputFormatCode)
{
    const uint32_t masked = outputFormatCode & QUELM_PIXEL_FORMAT_MASK;
    const uint32_t channels = (masked & grayBits) == grayBits ? grayBits : 0u;
    return static_cast<uint8_t>(channels | (masked & componentBits));
}

namespace {

void describeRecord(uint32_t width, uint32_t height, uint8_t format, uint8_t order, void* pixels, QuelmImage_& out)
{
    out = QuelmImage_{};
    out.pixels = pixels;
    out.width = static_cast<uint16_t>(width);
    out.height = static_cast<uint16_t>(height);
    out.pixelFormat = format;
    out.channelOrder = order;
    out.mipmapCount = 1;
}

} // namespace

bool handOverOutputImage(const QuelmContext& context, NodeImage& image, uint32_t outputFormatCode, QuelmImage_& out)
{
    const uint8_t format = deliveredPixelFormat(outputFormatCode);
    const auto info = describePixelFormat(format);
    // Colour is delivered in the order RGBA, the order of the store.
    if (image.allocator() != &context.programPixels() || !storageHoldsEncoding(image.format(), *info))
        return false;
    describeRecord(image.width(), image.height(), format, info->color ? QUELM_CHANNEL_ORDER_RGBA : 0,
                   image.handOverPixels(), out);
    return true;
}

EngineError exportOutputImage(const QuelmContext& context, const NodeImage& image, uint32_t outputFormatCode, uint32_t uid,
                              QuelmImage_& out)
{
    const uint8_t format = deliveredPixelFormat(outputFormatCode);
    const auto info = describePixelFormat(format);
    const uint8_t order = info->color ? QUELM_CHANNEL_ORDER_RGBA : 0;
    const uint64_t bytes = exportedBytes(image, *info);
    void* pixels = context.allocate(bytes, pixelAlignment);
    if (!pixels)
        return engineError(QuelmStatus_OutOfMemory,
                           formatText("output 0x%08x: no memory for its %llu bytes of pixels", uid,
                                      static_cast<unsigned long long>(bytes)),
                           {uid});
    std::string error;
    if (!exportImage(image, format, order, pixels, error)) {
        context.release(pixels);
        return engineError(QuelmStatus_Internal, formatText("output 0x%08x: %s", uid, error.c_str()), {uid});
    }
    describeRecord(image.width(), image.height(), format, order, pixels, out);
    return {};
}

EngineError describeOutputRows(const NodeImage& rows, uint32_t height, uint32_t outputFormatCode, uint32_t uid,
                               std::vector<uint8_t>& converted, QuelmImage_& out, uint64_t& stride)
{
    const uint8_t format = deliveredPixelFormat(outputFormatCode);
    const auto info = describePixelFormat(format);
    const uint8_t order = info->color ? QUELM_CHANNEL_ORDER_RGBA : 0;
    auto* pixels = const_cast<uint8_t*>(rows.row(0));
    stride = rows.rowStride();
    if (!storageHoldsEncoding(rows.format(), *info)) {
        const uint64_t bytes = exportedBytes(rows, *info);
        converted.resize(bytes);
        std::string error;
        if (!exportImage(rows, format, order, converted.data(), error))
            return engineError(QuelmStatus_Internal, formatText("output 0x%08x: %s", uid, error.c_str()), {uid});
        pixels = converted.data();
        stride = bytes / rows.height();
    }
    describeRecord(rows.width(), height, format, order, pixels, out);
    return {};
}

bool describePlacedRows(StorageFormat storage, uint32_t width, uint32_t height, uint32_t outputFormatCode,
                        QuelmImage_& out)
{
    const uint8_t format = deliveredPixelFormat(outputFormatCode);
    const auto info = describePixelFormat(format);
    if (!info || !storageHoldsEncoding(storage, *info))
        return false;
    describeRecord(width, height, format, info->color ? QUELM_CHANNEL_ORDER_RGBA : 0, nullptr, out);
    return true;
}

} // namespace Vornik::QuelmCpu
