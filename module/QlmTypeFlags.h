#pragma once
// The module types a QLM connector of given type flags accepts.

#include "module/Type.h"

#include <cstdint>
#include <vector>

namespace Zelk::QLMDataControl {

// The module types a QLM connector of these type flags accepts, in a fixed flag order;
// the first is the property's own type.
std::vector<Zelk::Module::Type> moduleTypesFromDescType(std::uint32_t flags);

} // namespace Zelk::QLMDataControl
