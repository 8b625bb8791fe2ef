// Random MDL modules from the language's grammar: a version line of 1.0 to 1.7, imports,
// and declarations of every kind (constants, type aliases, structs, enums, annotations,
// functions with every statement form, materials with `let`), whose expressions are mostly
// typed right so that the checks past the grammar get exercised too.
#pragma once

#include "Random.h"

#include <string>

namespace MdlDiff {

std::string generateModule(Random& random);

} // namespace MdlDiff
