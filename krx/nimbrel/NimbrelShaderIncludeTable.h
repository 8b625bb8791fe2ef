#pragma once
// The shader library embedded in the program: GLSL texts under the relative paths they have in
// the shader source tree ("shaders/...", "vumo/..."), so the built-in effects compile on a
// machine without shader files.
#include <filesystem>
#include <string_view>
#include <vector>

namespace KRXNimbrelEffectDescLoaderModule {

// Writes the text of the entry equal to `path` (element by element, case significant; '\\'
// separates like '/') into `text` and answers true; false leaves `text` as it was. The first
// call builds the table; the texts are constants of the program, never copied.
bool findEmbeddedShaderInclude(const std::filesystem::path& path, std::string_view* text);

// The keys of the table in its order.
std::vector<std::filesystem::path> embeddedShaderIncludePaths();

} // namespace KRXNimbrelEffectDescLoaderModule
