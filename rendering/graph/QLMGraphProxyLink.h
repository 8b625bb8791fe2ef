#pragma once
// Links a cooked assembly for the platform of the bound engine back end.

#include "rendering/LinkedBuffer.h"

#include <string>

namespace Dyx::DataRendering {

// Links a cooked assembly for the platform of the bound engine back end, under the progress
// text "Linking...", on any thread (the QLM graph proxy runs it on a default-pool worker).
// The linker handle is released before it returns; the bytes live as long as the buffer.
// Empty when no back end is bound (logged on "Linker") or the link failed (logged by it).
[[nodiscard]] LinkedBuffer linkForCurrentEngine(const std::string& assembly);

} // namespace Dyx::DataRendering
