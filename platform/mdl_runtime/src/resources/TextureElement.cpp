/*
 * Implements the "Texture" database element, which holds an image name and a gamma, and registers
 * a factory that makes empty ones.
 */
#include "platform/mdl_runtime/src/resources/TextureElement.h"

namespace mdlrt {
namespace {

class Texture final : public Element<nl::ITexture> {
public:
    nl::Element_type elementType() const override { return nl::ELEMENT_TYPE_TEXTURE; }
    InterfaceHandle cloneElement() const override
    {
        auto* copy = new Texture();
        copy->m_image = m_image;
        copy->m_gamma = m_gamma;
        return InterfaceHandle(static_cast<nl::ITexture*>(copy));
    }
    mi::Sint32 set_image(const char* name) override
    {
        // A null name is refused and the previous one kept; an empty string is accepted and clears
        // it.
        if (!name)
            return -1;
        m_image = name;
        return 0;
    }
    // Null stands for "no image", so callers must check before using the result as a string.
    const char* get_image() const override { return m_image.empty() ? nullptr : m_image.c_str(); }
    void set_gamma(mi::Float32 gamma) override { m_gamma = gamma; }
    mi::Float32 get_gamma() const override { return m_gamma; }

private:
    std::string m_image;
    mi::Float32 m_gamma = 0.0f;
};

} // namespace

void registerTextureClass(ElementDatabase& database)
{
    database.registerClass("Texture", [] { return InterfaceHandle(static_cast<nl::ITexture*>(new Texture())); });
}

} // namespace mdlrt
