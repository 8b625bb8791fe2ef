#pragma once
// Canvas and tile faces over a runtime-made canvas of one layer, on one reference count.

#include <mi/Images.h>

namespace Zelk::IRay {

// Canvas and tile faces over a runtime-made canvas of one layer, on one reference count;
// every call goes to the runtime canvas or its tile of layer 0.
class BaseCanvas : public mi::base::Interface_implement_2<mi::neuraylib::ICanvas, mi::neuraylib::ITile>
{
public:
    // Takes a reference of its own on the canvas.
    explicit BaseCanvas(mi::neuraylib::ICanvas* canvas);

    mi::Uint32 get_resolution_x() const override { return m_canvas->get_resolution_x(); }
    mi::Uint32 get_resolution_y() const override { return m_canvas->get_resolution_y(); }
    const char* get_type() const override { return m_canvas->get_type(); }
    mi::Uint32 get_layers_size() const override { return m_canvas->get_layers_size(); }
    mi::Float32 get_gamma() const override { return m_canvas->get_gamma(); }
    void set_gamma(mi::Float32 gamma) override { m_canvas->set_gamma(gamma); }
    // The own tile face for any layer: only layer 0 is ever made.
    const mi::neuraylib::ITile* get_tile(mi::Uint32 layer = 0) const override;
    mi::neuraylib::ITile* get_tile(mi::Uint32 layer = 0) override;

    void get_pixel(mi::Uint32 x, mi::Uint32 y, mi::Float32* floats) const override;
    void set_pixel(mi::Uint32 x, mi::Uint32 y, const mi::Float32* floats) override;
    const void* get_data() const override;
    void* get_data() override;

private:
    ~BaseCanvas() override;

    mi::base::Handle<mi::neuraylib::ICanvas> m_canvas;
    mi::base::Handle<mi::neuraylib::ITile> m_tile;
};

} // namespace Zelk::IRay
