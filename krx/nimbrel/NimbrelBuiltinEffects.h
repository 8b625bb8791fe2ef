#pragma once
// The 35 effect descriptions built into the loader, by effect name. Each text is the
// description's bytes followed by a NUL that its length counts, the form file texts take.
#include <string_view>
#include <vector>

namespace KRXNimbrelEffectDescLoaderModule {

// The stored text of exactly `name` (no case folding, no prefix, no ".toml"), or null. The
// first call builds the table; the view stays valid for the life of the process.
const std::string_view* findBuiltinEffectDesc(std::string_view name);

// The names of the table in its order (byte-wise, a prefix first).
std::vector<std::string_view> builtinEffectNames();

} // namespace KRXNimbrelEffectDescLoaderModule
