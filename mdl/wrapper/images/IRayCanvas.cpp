/*
 * Presents a canvas record to the runtime as a canvas with a single tile, which is made once in
 * the constructor and answers the resolution queries. Without a record, or without a tile for its
 * pixel type, both sizes are 0, the type name stays empty and get_tile gives null.
 */
#include "mdl/wrapper/images/IRayCanvas.h"

#include "mdl/wrapper/images/IRayTile.h"

namespace Zelk::IRay {

IRayCanvas::IRayCanvas(const std::shared_ptr<Canvas>& record)
    : m_gamma(record ? record->gamma : 1.0f)
{
    if (!record)
        return;
    m_tile = IRayTileBase::create(record);
    if (m_tile)
        m_typeName = pixelTypeName(record->pixelType);
}

IRayCanvas::~IRayCanvas()
{
    if (m_tile)
        m_tile->release();
}

mi::Uint32 IRayCanvas::get_resolution_x() const
{
    return m_tile ? m_tile->get_resolution_x() : 0;
}

mi::Uint32 IRayCanvas::get_resolution_y() const
{
    return m_tile ? m_tile->get_resolution_y() : 0;
}

const mi::neuraylib::ITile* IRayCanvas::get_tile(mi::Uint32 layer) const
{
    return const_cast<IRayCanvas*>(this)->get_tile(layer);
}

mi::neuraylib::ITile* IRayCanvas::get_tile(mi::Uint32 layer)
{
    if (layer != 0 || !m_tile)
        return nullptr;
    // The caller gets a reference of its own and must release it; the destructor gives back only
    // the one that create() returned.
    m_tile->retain();
    return m_tile;
}

} // namespace Zelk::IRay
