#pragma once
// The runtime's tile view of a canvas record's pixels, without a copy.

#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/TilePixels.h"

#include <mi/Images.h>

#include <memory>
#include <string>

namespace Zelk::IRay {

// The runtime's view of a canvas record's pixels, without a copy. Shares the record, so the
// pixel memory lives as long as anybody (the runtime included) holds the tile.
class IRayTileBase : public mi::base::Interface_implement<mi::neuraylib::ITile>
{
public:
    explicit IRayTileBase(const std::shared_ptr<Canvas>& record);

    mi::Uint32 get_resolution_x() const override { return m_width; }
    mi::Uint32 get_resolution_y() const override { return m_height; }
    const char* get_type() const override { return m_typeName.c_str(); }
    const void* get_data() const override { return m_data; }
    void* get_data() override { return m_data; }

    // The tile class for the record's pixel type; null for an empty record or unknown type.
    [[nodiscard]] static IRayTileBase* create(const std::shared_ptr<Canvas>& record);

protected:
    ~IRayTileBase() override = default;
    bool inside(mi::Uint32 x, mi::Uint32 y) const { return x < m_width && y < m_height; }

    mi::Uint32 m_width;
    mi::Uint32 m_height;
    void* m_data;
    std::string m_typeName;
    std::shared_ptr<Canvas> m_record;
};

template <class T, unsigned N>
class IRayTile final : public IRayTileBase
{
public:
    using IRayTileBase::IRayTileBase;

    // Coordinates outside the tile read zeros and write nothing: they come from the runtime.
    void get_pixel(mi::Uint32 x, mi::Uint32 y, mi::Float32* floats) const override
    {
        if (!inside(x, y)) {
            floats[0] = floats[1] = floats[2] = floats[3] = 0.0f;
            return;
        }
        TilePixels<T, N>::get(TilePixels<T, N>::at(m_data, m_width, x, y), floats);
    }
    void set_pixel(mi::Uint32 x, mi::Uint32 y, const mi::Float32* floats) override
    {
        if (inside(x, y))
            TilePixels<T, N>::set(const_cast<T*>(TilePixels<T, N>::at(m_data, m_width, x, y)), floats);
    }

private:
    ~IRayTile() override = default;
};

} // namespace Zelk::IRay
