#include "mdl/wrapper/images/BaseCanvas.h"

namespace Zelk::IRay {

BaseCanvas::BaseCanvas(mi::neuraylib::ICanvas* canvas)
    : m_canvas(mi::base::make_handle_dup(canvas)), m_tile(canvas ? canvas->get_tile(0) : nullptr)
{
}

BaseCanvas::~BaseCanvas()
{
    m_tile.reset();
    m_canvas.reset();
}

const mi::neuraylib::ITile* BaseCanvas::get_tile(mi::Uint32 layer) const
{
    return const_cast<BaseCanvas*>(this)->get_tile(layer);
}

mi::neuraylib::ITile* BaseCanvas::get_tile(mi::Uint32)
{
    retain();
    return this;
}

void BaseCanvas::get_pixel(mi::Uint32 x, mi::Uint32 y, mi::Float32* floats) const
{
    if (m_tile)
        m_tile->get_pixel(x, y, floats);
}

void BaseCanvas::set_pixel(mi::Uint32 x, mi::Uint32 y, const mi::Float32* floats)
{
    if (m_tile)
        m_tile->set_pixel(x, y, floats);
}

const void* BaseCanvas::get_data() const
{
    return m_tile ? m_tile->get_data() : nullptr;
}

void* BaseCanvas::get_data()
{
    return m_tile ? m_tile->get_data() : nullptr;
}

} // namespace Zelk::IRay
