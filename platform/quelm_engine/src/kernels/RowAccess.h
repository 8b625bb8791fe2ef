#pragma once
// Whole rows between the storage formats and the floats the kernels work on.

#include "platform/quelm_engine/src/image/NodeImage.h"

#include <cstddef>
#include <cstdint>

namespace Vornik::QuelmCpu {

// Whole rows between the storage formats and floats, the kernels' working form: colour rows
// are 4 floats a texel (gray stores read as (v, v, v, 1)), gray rows one float a texel
// (colour stores read as (r + g + b) / 3). Stores quantise integer formats as NodeImage does.
void loadColorRow(const NodeImage& image, uint32_t y, float* rgba);
void loadGrayRow(const NodeImage& image, uint32_t y, float* gray);
// Colour rows into a colour store keep all four channels, into a gray store (r + g + b) / 3.
void storeColorRow(NodeImage& image, uint32_t y, const float* rgba);
// Gray rows into a colour store write (v, v, v, 1).
void storeGrayRow(NodeImage& image, uint32_t y, const float* gray);

// The row in the image's own channel count (4 for colour stores, 1 for gray ones).
void loadRow(const NodeImage& image, uint32_t y, float* values);
void storeRow(NodeImage& image, uint32_t y, const float* values);
// Values [first, first + count) of row y in the image's own channel count, each converted as
// loadRow and storeRow convert it (kernels that work on columns of rows at a time).
void loadRowSpan(const NodeImage& image, uint32_t y, std::size_t first, uint32_t count, float* values);
void storeRowSpan(NodeImage& image, uint32_t y, std::size_t first, uint32_t count, const float* values);

// Rows read in place where the store already holds them as the floats asked for (RGBAF32 as
// colour, GrayF32 as gray), otherwise loaded into `scratch` (width x 4 or width floats).
const float* viewColorRow(const NodeImage& image, uint32_t y, float* scratch);
const float* viewGrayRow(const NodeImage& image, uint32_t y, float* scratch);
// viewColorRow for 4 channels, viewGrayRow for 1.
const float* viewRowIn(const NodeImage& image, uint32_t y, uint32_t channels, float* scratch);
// Where a kernel writes row y in the image's own channel count: the row itself for float
// stores, otherwise `scratch`; commitRow stores what was written unless it is the row itself.
float* targetRow(NodeImage& image, uint32_t y, float* scratch);
void commitRow(NodeImage& image, uint32_t y, const float* values);

} // namespace Vornik::QuelmCpu
