#pragma once
// The per-format pixel loops of colour and display transforms over rows of working pixels.

#include "colour/TransformPixelFormat.h"

#include <cstdint>

namespace Zelk::ColorManagement {

// What the kernels call once per converted row: width working pixels of four floats
// (R, G, B, A, straight alpha), 16-byte aligned, transformed in place.
class RowCallback
{
public:
    virtual void operator()(float* row) const = 0;

protected:
    ~RowCallback() = default;
};

// Channel views of the display kernels.
enum KernelView : int {
    ViewRGBA = 0,
    ViewRed = 1,
    ViewGreen = 2,
    ViewBlue = 3,
    ViewAlpha = 4,
};

// Widths from this value up are refused without reading, writing or allocating: the row
// buffer's float count (4 x width + 4) must fit in 32 bits.
constexpr uint32_t MaxKernelWidth = (1u << 30) - 1;

// Converts height rows of width pixels at data (rows stride bytes apart; negative walks
// upwards) into float RGBA, one row at a time: floor, un-premultiply (input Premultiplied),
// scale and offset, clamp, the callback, premultiply (output Premultiplied) and back into
// the format. Formats without alpha ignore both modes; formats above 18 are left alone.
void applyTransformByFormat(const RowCallback& applyRow, uint32_t width, uint32_t height, PixelFormat format,
                            AlphaMode inputMode, AlphaMode outputMode, const float scale[4], const float offset[4],
                            int64_t stride, unsigned char* data);

// The display kernels of one channel view: as applyTransformByFormat with the view applied
// after un-premultiplication. A null callback (always for the alpha view) means there is no
// colour-space transform to run.
template <int View>
void applyDisplayByFormat(const RowCallback* applyRow, uint32_t width, uint32_t height, PixelFormat format,
                          AlphaMode inputMode, AlphaMode outputMode, const float scale[4], const float offset[4],
                          int64_t stride, unsigned char* data);

extern template void applyDisplayByFormat<ViewRGBA>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                                    AlphaMode, const float*, const float*, int64_t, unsigned char*);
extern template void applyDisplayByFormat<ViewRed>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                                   AlphaMode, const float*, const float*, int64_t, unsigned char*);
extern template void applyDisplayByFormat<ViewGreen>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                                     AlphaMode, const float*, const float*, int64_t, unsigned char*);
extern template void applyDisplayByFormat<ViewBlue>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                                    AlphaMode, const float*, const float*, int64_t, unsigned char*);
extern template void applyDisplayByFormat<ViewAlpha>(const RowCallback*, uint32_t, uint32_t, PixelFormat, AlphaMode,
                                                     AlphaMode, const float*, const float*, int64_t, unsigned char*);

} // namespace Zelk::ColorManagement
