#pragma once
// The declared types of effect parameters ("name" and "type" entries of an effect
// description), by their names in the description.
#include <cstdint>
#include <optional>
#include <string_view>

enum KRXNimbrelParameterType : int32_t {
    KRXNimbrelParameter_UInt = 0,
    KRXNimbrelParameter_Float = 1,
    KRXNimbrelParameter_Vec2f = 2,
    KRXNimbrelParameter_Vec3f = 3,
    KRXNimbrelParameter_Vec4f = 4,
    KRXNimbrelParameter_Buffer = 5,
    KRXNimbrelParameter_Texture = 6,
    KRXNimbrelParameter_Sampler = 7,
};

namespace KRXNimbrelParameterTypes {

// The type of a name (exact, case-sensitive); empty for a name that is no type.
std::optional<KRXNimbrelParameterType> findParameterType(std::string_view name);

} // namespace KRXNimbrelParameterTypes
