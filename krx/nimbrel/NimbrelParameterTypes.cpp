/*
 * Maps a parameter type's exact, case-sensitive name to its value, or to nothing when the name is
 * unknown.
 */
#include "krx/nimbrel/NimbrelParameterTypes.h"

#include <iterator>

namespace KRXNimbrelParameterTypes {

std::optional<KRXNimbrelParameterType> findParameterType(std::string_view name)
{
    // In value order: a name's position is its type.
    static constexpr std::string_view names[] = {"UInt",  "Float",  "Vec2f",   "Vec3f",
                                                 "Vec4f", "Buffer", "Texture", "Sampler"};
    // "Vec3f" stops at i = 3 and gives type 3; "vec3f" matches nothing.
    for (size_t i = 0; i < std::size(names); ++i)
        if (names[i] == name)
            return static_cast<KRXNimbrelParameterType>(i);
    return std::nullopt;
}

} // namespace KRXNimbrelParameterTypes
