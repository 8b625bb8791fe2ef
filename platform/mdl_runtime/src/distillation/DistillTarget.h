#pragma once
// The targets a material distils to, as the builders tell them apart; their names and maps are
// those of the runtime's table of distilling targets (mi/DistillTargets.h).

#include "mi/DistillTargets.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace mdlrt {

// In the order of the table's targets.
enum class DistillTarget { Diffuse, DiffuseGlossy, Ue4 };

static_assert(std::size(mi::neuraylib::distilling_target_list) == std::size_t(DistillTarget::Ue4) + 1,
              "every distilling target has its builder");

// The target of that name; none for a name the distiller does not know.
inline std::optional<DistillTarget> distillTargetNamed(std::string_view name)
{
    const mi::neuraylib::Distilling_target* target = mi::neuraylib::find_distilling_target(name);
    if (!target)
        return std::nullopt;
    return DistillTarget(target - std::begin(mi::neuraylib::distilling_target_list));
}

} // namespace mdlrt
