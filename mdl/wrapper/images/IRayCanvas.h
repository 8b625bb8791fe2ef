#pragma once
// A one-layer runtime canvas over a canvas record, reading and writing its pixels in place.

#include "mdl/wrapper/images/Canvas.h"

#include <mi/Images.h>

#include <memory>
#include <string>

namespace Zelk::IRay {

class IRayTileBase;

// A one-layer runtime canvas over a canvas record; its tile reads and writes the record's
// pixels in place. Built with one reference, released through release().
class IRayCanvas : public mi::base::Interface_implement<mi::neuraylib::ICanvas>
{
public:
    explicit IRayCanvas(const std::shared_ptr<Canvas>& record);

    mi::Uint32 get_resolution_x() const override;
    mi::Uint32 get_resolution_y() const override;
    const char* get_type() const override { return m_typeName.c_str(); }
    mi::Uint32 get_layers_size() const override { return m_layers; }
    mi::Float32 get_gamma() const override { return m_gamma; }
    void set_gamma(mi::Float32 gamma) override { m_gamma = gamma; }
    const mi::neuraylib::ITile* get_tile(mi::Uint32 layer = 0) const override;
    mi::neuraylib::ITile* get_tile(mi::Uint32 layer = 0) override;

private:
    ~IRayCanvas() override;

    mi::Uint32 m_layers = 1;
    std::string m_typeName;
    mi::Float32 m_gamma = 1.0f;
    IRayTileBase* m_tile = nullptr;
};

} // namespace Zelk::IRay
