/*
 * Copies float vectors one by one between USD arrays and standard vectors, and expands indexed
 * values into a flat array. The public overloads only pick the element type and component count
 * for two private templates. The results own their elements and share nothing with the input.
 */
#include "scene/usd/ArrayConversions.h"

namespace Zelk::SceneGraph {

namespace {

template<class V>
VtArray<V> copyToVtArray(const V* values, std::size_t count)
{
    // With a count of 0 the pointer is never read, so it may be null then.
    VtArray<V> array;
    array.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        array.push_back(values[i]);
    return array;
}

template<std::size_t N, class V>
std::vector<std::array<float, N>> copyToStdVector(const VtArray<V>& values)
{
    std::vector<std::array<float, N>> result;
    result.reserve(values.size());
    for (const V& v : values) {
        std::array<float, N> element{};
        // Reads N components by index, so N must not exceed the component count of V; the callers
        // pass 2 for GfVec2f and 3 for GfVec3f.
        for (std::size_t i = 0; i < N; ++i)
            element[i] = v[i];
        result.push_back(element);
    }
    return result;
}

} // namespace

VtArray<GfVec2f> toVtArray(const GfVec2f* values, std::size_t count)
{
    return copyToVtArray(values, count);
}

VtArray<GfVec3f> toVtArray(const GfVec3f* values, std::size_t count)
{
    return copyToVtArray(values, count);
}

std::vector<std::array<float, 2>> toStdVector(const VtArray<GfVec2f>& values)
{
    return copyToStdVector<2>(values);
}

std::vector<std::array<float, 3>> toStdVector(const VtArray<GfVec3f>& values)
{
    return copyToStdVector<3>(values);
}

} // namespace Zelk::SceneGraph

namespace Zelk::USDTools {

template<class T>
UsdValues::VtArray<T> unindexValues(const UsdValues::VtArray<T>& values, const UsdValues::VtArray<int>& indices)
{
    UsdValues::VtArray<T> result;
    result.reserve(indices.size());
    // Values {a, b, c} with indices {2, 5, 0, -1} give {c, a}: 5 and -1 leave no gap, so later
    // positions shift.
    for (int index : indices)
        if (index >= 0 && std::size_t(index) < values.size())
            result.push_back(values[std::size_t(index)]);
    return result;
}

// The template body is visible only here, so another element type needs its own instantiation line
// or callers fail to link.
template UsdValues::VtArray<UsdValues::GfVec2f> unindexValues(const UsdValues::VtArray<UsdValues::GfVec2f>&,
                                                              const UsdValues::VtArray<int>&);
template UsdValues::VtArray<UsdValues::GfVec3f> unindexValues(const UsdValues::VtArray<UsdValues::GfVec3f>&,
                                                              const UsdValues::VtArray<int>&);

} // namespace Zelk::USDTools
