#pragma once
// The targets a material distils to, by the names the distiller's callers give them.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mdlrt {

enum class DistillTarget { Diffuse, DiffuseGlossy, Ue4 };

// Indexed by the enum's values, in the order get_target_name lists them.
inline constexpr std::array<const char*, 3> distillTargetNames = {"diffuse", "diffuse_glossy", "ue4"};

// The target of that name; none for a name the distiller does not know.
inline std::optional<DistillTarget> distillTargetNamed(std::string_view name)
{
    for (std::size_t i = 0; i < distillTargetNames.size(); ++i)
        if (name == distillTargetNames[i])
            return DistillTarget(i);
    return std::nullopt;
}

} // namespace mdlrt
