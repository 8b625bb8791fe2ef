/*
 * Turns a module value into a VtValue, with the value's kind deciding which payload type is asked
 * for. One switch sends scalars and vectors to two small templates and converts the compound types
 * in place. Each path fetches its payload by pointer and gives the empty VtValue when that pointer
 * is null, so a mismatch of kind and payload ends as an empty result.
 */
#include "scene/materials/ModuleToUsdValue.h"

#include "module/CompoundValues.h"

namespace Zelk::SceneGraph {

namespace {

using Zelk::Module::Value;

// The payload as T, in a VtValue of the Gf vector V holding the same components.
template<class V, class A>
VtValue vectorValue(const Value& value)
{
    const A* payload = value.getPtr<A>();
    if (!payload)
        return {};
    // The loop runs over the size of A, so V must have exactly as many components: for GfVec3f and
    // a three-element array, i takes 0, 1 and 2. Components of a larger V would never be assigned
    // here.
    V v;
    for (std::size_t i = 0; i < payload->size(); ++i)
        v[i] = (*payload)[i];
    return VtValue(v);
}

template<class T>
VtValue plainValue(const Value& value)
{
    const T* payload = value.getPtr<T>();
    return payload ? VtValue(*payload) : VtValue();
}

} // namespace

VtValue toVtValue(const Zelk::Module::Value& value)
{
    using namespace Zelk::Module;
    if (value.isEmpty())
        return {};
    switch (value.getType().kind) {
    case KindBool: return plainValue<bool>(value);
    case KindInt: return plainValue<int>(value);
    case KindInt2: return vectorValue<GfVec2i, std::array<int, 2>>(value);
    case KindInt3: return vectorValue<GfVec3i, std::array<int, 3>>(value);
    case KindInt4: return vectorValue<GfVec4i, std::array<int, 4>>(value);
    case KindUInt: return plainValue<unsigned int>(value);
    case KindFloat: return plainValue<float>(value);
    case KindFloat2: return vectorValue<GfVec2f, std::array<float, 2>>(value);
    case KindFloat3: return vectorValue<GfVec3f, std::array<float, 3>>(value);
    case KindFloat4: return vectorValue<GfVec4f, std::array<float, 4>>(value);
    case KindDouble: return plainValue<double>(value);
    case KindDouble2: return vectorValue<GfVec2d, std::array<double, 2>>(value);
    case KindDouble3: return vectorValue<GfVec3d, std::array<double, 3>>(value);
    case KindDouble4: return vectorValue<GfVec4d, std::array<double, 4>>(value);
    // The result holds a GfVec3f, just as for KindFloat3, so the VtValue alone no longer tells a
    // colour from a plain vector.
    case KindColorRGB:
        if (const ColorRGB* c = value.getPtr<ColorRGB>())
            return VtValue(GfVec3f(c->r, c->g, c->b));
        return {};
    case KindColorRGBA:
        if (const ColorRGBA* c = value.getPtr<ColorRGBA>())
            return VtValue(GfVec4f(c->r, c->g, c->b, c->a));
        return {};
    case KindMatrix4d:
        if (const Matrix4d* m = value.getPtr<Matrix4d>()) {
            GfMatrix4d matrix;
            // Elements are copied in storage order without transposing: m[4] lands in data()[4],
            // which is row 1, column 0 of the GfMatrix4d.
            for (std::size_t i = 0; i < 16; ++i)
                matrix.data()[i] = m->m[i];
            return VtValue(matrix);
        }
        return {};
    case KindString: return plainValue<std::string>(value);
    case KindEnum:
        // An enum whose current entry has no name falls through both tests to the empty return.
        if (const Enum* e = value.getPtr<Enum>())
            if (std::optional<std::string> name = e->getName())
                return VtValue(TfToken(*name));
        return {};
    case KindCustom:
        if (const AssetPath* path = value.getPtr<AssetPath>())
            return VtValue(SdfAssetPath(path->assetPath, path->resolvedPath));
        return {};
    default: return {};
    }
}

} // namespace Zelk::SceneGraph
