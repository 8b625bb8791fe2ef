/*
 * Takes the size and pixel address from a canvas record and chooses, by pixel type, the channel
 * type and count with which a tile reads and writes that memory.
 */
#include "mdl/wrapper/images/IRayTile.h"

namespace Zelk::IRay {

IRayTileBase::IRayTileBase(const std::shared_ptr<Canvas>& record)
    : m_width(mi::Uint32(record->width)),
      m_height(mi::Uint32(record->height)),
      m_data(record->data),
      m_typeName(pixelTypeName(record->pixelType)),
      m_record(record)
{
}

IRayTileBase* IRayTileBase::create(const std::shared_ptr<Canvas>& record)
{
    if (!record)
        return nullptr;
    // Codes with the same memory layout share a class: PT_RGB_FP and PT_FLOAT32_3 are both three
    // floats, 12 bytes a pixel. The new tile starts with one reference, which belongs to the
    // caller.
    switch (record->pixelType) {
    case PT_SINT8: return new IRayTile<unsigned char, 1>(record);
    case PT_SINT32: return new IRayTile<unsigned int, 1>(record);
    case PT_RGB: return new IRayTile<unsigned char, 3>(record);
    case PT_RGBA:
    case PT_RGBE: return new IRayTile<unsigned char, 4>(record);
    case PT_RGBEA: return new IRayTile<unsigned char, 5>(record);
    case PT_RGB_16: return new IRayTile<unsigned short, 3>(record);
    case PT_RGBA_16: return new IRayTile<unsigned short, 4>(record);
    case PT_RGB_FP:
    case PT_FLOAT32_3: return new IRayTile<float, 3>(record);
    case PT_FLOAT32: return new IRayTile<float, 1>(record);
    case PT_FLOAT32_2: return new IRayTile<float, 2>(record);
    case PT_FLOAT32_4:
    case PT_COLOR: return new IRayTile<float, 4>(record);
    default: return nullptr;
    }
}

} // namespace Zelk::IRay
