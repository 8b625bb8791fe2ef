#include "krx/nimbrel/NimbrelShaderIncludeTable.h"

#include <algorithm>
#include <map>
#include <string>

#include "krx/nimbrel/NimbrelEmbeddedText.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

using ShaderIncludeTable = std::map<std::filesystem::path, std::string_view>;

// '\\' separates elements as '/' does, here as on Windows.
std::filesystem::path withForwardSlashes(const std::filesystem::path& path)
{
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

const ShaderIncludeTable& embeddedShaderIncludes()
{
    static const ShaderIncludeTable table = [] {
        ShaderIncludeTable entries;
        for (uint64_t i = 0; i < krxNimbrelShaderIncludeTextsCount; ++i) {
            const KRXEmbeddedText& include = krxNimbrelShaderIncludeTexts[i];
            // The stored length counts the NUL; the view ends before it.
            entries.try_emplace(include.key, std::string_view(include.text, include.length - 1));
        }
        return entries;
    }();
    return table;
}

} // namespace

bool findEmbeddedShaderInclude(const std::filesystem::path& path, std::string_view* text)
{
    const ShaderIncludeTable& table = embeddedShaderIncludes();
    const std::filesystem::path key = withForwardSlashes(path);
    const auto found = table.lower_bound(key);
    if (found == table.end() || key < found->first)
        return false;
    *text = found->second;
    return true;
}

std::vector<std::filesystem::path> embeddedShaderIncludePaths()
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : embeddedShaderIncludes())
        paths.push_back(entry.first);
    return paths;
}

} // namespace KRXNimbrelEffectDescLoaderModule
