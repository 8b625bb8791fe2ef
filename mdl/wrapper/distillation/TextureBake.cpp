#include "mdl/wrapper/distillation/TextureBake.h"

#include "image/surfaces/Surface.h"
#include "mdl/wrapper/images/BaseCanvas.h"
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/SurfaceData.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

TextureBake::TextureBake(Context* context, const mi::neuraylib::IBaker& baker, int32_t pixelType, uint32_t width,
                         uint32_t height, uint32_t samples)
    : m_context(context),
      m_baker(&baker),
      m_pixelType(pixelType),
      m_width(width),
      m_height(height),
      m_samples(samples)
{
    m_baker->retain();
    // The format a canvas of the type shows as a surface, read off one texel.
    if (const auto texel = SurfaceData::create(Canvas::create(context, pixelType, 1, 1), 1); texel && texel->surface)
        m_format = texel->surface->desc.pixelFormat;
}

TextureBake::~TextureBake()
{
    m_baker->release();
}

std::shared_ptr<SurfaceData> TextureBake::band(uint32_t count) const
{
    if (count == 0)
        return nullptr;
    const std::shared_ptr<Canvas> canvas = Canvas::create(m_context, m_pixelType, m_width, count);
    return canvas && canvas->baseCanvas ? SurfaceData::create(canvas, 1) : nullptr;
}

std::optional<std::string> TextureBake::bakeRows(const SurfaceData& band, uint32_t first) const
{
    if (!band.canvas || !band.canvas->baseCanvas)
        return "the band of rows from " + std::to_string(first) + " has no canvas";
    // The runtime's baker answers with a code alone, and logs why it could not evaluate the
    // rows: the caller listens for that (RuntimeProblem).
    if (const mi::Sint32 code = m_baker->bake_texture_rows(band.canvas->baseCanvas.get(), first, m_height, m_samples))
        return "the runtime's baker refused the rows from " + std::to_string(first) + " (code " + std::to_string(code) +
               ")";
    return std::nullopt;
}

} // namespace Zelk::IRay
