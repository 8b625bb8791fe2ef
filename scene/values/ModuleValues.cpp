/*
 * Converts USD values into module values by two routes. The untyped route looks the held type up
 * in the registry at run time and lets the entry it finds do the conversion. The typed route is
 * told T by its caller, reads the value as T, turns that into a payload and wraps it, without
 * consulting the registry.
 */
#include "scene/values/ModuleValues.h"

#include "scene/usd/USDTypeInfo.h"

namespace Zelk::SceneGraph {

namespace {

template<class T>
auto toModulePayload(const T& value)
{
    // The matrix is tested first, so it takes its own conversion whatever toModuleArray accepts; a
    // type without a toModuleArray overload passes through unchanged.
    if constexpr (std::is_same_v<T, GfMatrix4d>)
        return toModuleMatrix4d(value);
    else if constexpr (requires { toModuleArray(value); })
        return toModuleArray(value);
    else
        return value;
}

} // namespace

Zelk::Module::Value toModuleValue(const VtValue& value)
{
    const auto* entry = findUSDTypeInfo(value.GetType());
    return entry ? entry->second.fromVtValue(value) : Zelk::Module::Value();
}

template<class T>
Zelk::Module::Value toModuleValueAs(const VtValue& value)
{
    return Zelk::Module::Value(Zelk::Module::makeDataT(toModulePayload(value.Get<T>())));
}

template<>
Zelk::Module::Value toModuleValueAs<std::string>(const VtValue& value)
{
    // UncheckedGet does not test the held type, so each call needs its IsHolding guard.
    if (value.IsHolding<std::string>())
        return Zelk::Module::Value(Zelk::Module::makeDataT(value.UncheckedGet<std::string>()));
    if (value.IsHolding<SdfAssetPath>())
        return Zelk::Module::Value(Zelk::Module::makeDataT(value.UncheckedGet<SdfAssetPath>().GetAssetPath()));
    return {};
}

// The template body lives in this source file, so a T used elsewhere needs its line here or the
// link fails; std::string needs none, being a full specialisation.
template Zelk::Module::Value toModuleValueAs<bool>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<int>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<unsigned int>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<float>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<double>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec2i>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec3i>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec4i>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec2f>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec3f>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec4f>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec2d>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec3d>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfVec4d>(const VtValue&);
template Zelk::Module::Value toModuleValueAs<GfMatrix4d>(const VtValue&);

} // namespace Zelk::SceneGraph
