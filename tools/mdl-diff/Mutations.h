// Changes of MDL module text that keep it close to a real module: each operator makes one
// small edit a writer of MDL could make by mistake or on purpose (a qualifier, an export, a
// type, a literal, an operator, the place of a declaration, the version line, an import).
#pragma once

#include "Random.h"

#include <string>

namespace MdlDiff {

// Applies one operator chosen by `random` to `text`; returns the operator's name ("type-swap",
// ...) and leaves `text` unchanged only when no operator found a place to act.
std::string mutate(std::string& text, Random& random);

} // namespace MdlDiff
