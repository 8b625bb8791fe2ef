#pragma once
// A "Lightprofile" element loaded from an IES file.

#include "mdl/wrapper/resources/ResourceElement.h"

namespace Zelk::IRay {

// A "Lightprofile" element loaded from an IES file.
class LightProfile : public ResourceElement<mi::neuraylib::ILightprofile>
{
public:
    using ResourceElement::ResourceElement;

protected:
    mi::Sint32 load(mi::neuraylib::ILightprofile& target, const char* name) const override;
};

class LightProfileMgr
{
public:
    explicit LightProfileMgr(Context* context) : elements(context, "light_profile") {}
    virtual ~LightProfileMgr() = default;

    std::shared_ptr<LightProfile> getLightProfile(const std::string& path) { return elements.get(path); }
    bool hasLightProfile(const std::string& path) const { return elements.has(path); }

private:
    ResourceElementMgr<LightProfile> elements;
};

} // namespace Zelk::IRay
