#include "krx/nimbrel/NimbrelShaderIncludes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelFiles.h"
#include "krx/nimbrel/NimbrelServices.h"
#include "krx/nimbrel/NimbrelShaderIncludeTable.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

constexpr const char* generatedCodeBlockName = "$GeneratedCodeBlock$";

struct KRXShaderIncludeResult {
    std::string name; // empty: the directive fails
    std::string text;
};

// "::" is no separator: the folder of a top-level text is its effect file's.
std::filesystem::path includerFolder(const char* includerName)
{
    return pathFromText(includerName ? includerName : "").parent_path();
}

KRXShaderIncludeResult* resolveGeneratedCodeBlock(const char* requestedName, const char* includerName)
{
    if (std::strcmp(requestedName, generatedCodeBlockName) != 0)
        return nullptr;
    auto* result = new KRXShaderIncludeResult;
    const NimbrelShaderBuildContext& context = shaderBuildContext();
    if (context.hasGeneratedCodeHash && context.entry) {
        const auto& codes = context.entry->loader->generatedCodes;
        if (const auto found = codes.find(context.generatedCodeHash); found != codes.end()) {
            result->name = std::to_string(context.generatedCodeHash);
            result->text = found->second;
            return result;
        }
    }
    // No hash bound, or none of the loader's codes under it: the directive fails.
    logError(services().logger, loaderCategory,
             "Error parsing generated code block tag without any code hash bound from {0}", includerName);
    return result;
}

KRXShaderIncludeResult* readShaderIncludeFile(const std::filesystem::path& path)
{
    std::vector<char> bytes;
    try {
        bytes = nimbrel::read_file(path);
    } catch (const std::runtime_error&) {
        logError(services().logger, loaderCategory, "Include handling failed, error reading file {0}", path.string());
        return nullptr;
    }
    if (bytes.empty()) {
        logError(services().logger, loaderCategory,
                 "Include handling failed, empty file contents from reading file {0}", path.string());
        return nullptr;
    }
    const size_t length = std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin();
    return new KRXShaderIncludeResult{path.string(), std::string(bytes.data(), length)};
}

KRXShaderIncludeResult* readIfExists(const std::filesystem::path& candidate)
{
    const KRXNimbrelCandidate checked = checkCandidate(candidate);
    return checked.state == KRXNimbrelPathState::Exists ? readShaderIncludeFile(checked.path) : nullptr;
}

KRXShaderIncludeResult* resolveIncludeFromShaderRoots(const NimbrelEffectDescLoader& loader,
                                                      const std::filesystem::path& requested,
                                                      const std::filesystem::path& folder)
{
    for (const std::filesystem::path& root : loader.shaderRoots) {
        if (KRXShaderIncludeResult* result = readIfExists(root / folder / requested))
            return result;
        for (const std::filesystem::path& directory : loader.includeDirs)
            if (KRXShaderIncludeResult* result = readIfExists(root / directory / requested))
                return result;
    }
    return nullptr;
}

KRXShaderIncludeResult* findEmbedded(const std::filesystem::path& candidate)
{
    const std::string name = candidate.lexically_normal().string();
    std::string_view text;
    if (!findEmbeddedShaderInclude(name, &text))
        return nullptr;
    return new KRXShaderIncludeResult{name, std::string(text)};
}

KRXShaderIncludeResult* resolveIncludeFromEmbeddedTable(const NimbrelEffectDescLoader* loader,
                                                        const std::filesystem::path& requested,
                                                        const std::filesystem::path& folder)
{
    if (KRXShaderIncludeResult* result = findEmbedded(folder / requested))
        return result;
    if (loader)
        for (const std::filesystem::path& directory : loader->includeDirs)
            if (KRXShaderIncludeResult* result = findEmbedded(directory / requested))
                return result;
    return nullptr;
}

KRXShaderIncludeResult* resultOf(void* handle)
{
    return static_cast<KRXShaderIncludeResult*>(handle);
}

} // namespace

NimbrelShaderBuildContext& shaderBuildContext()
{
    thread_local NimbrelShaderBuildContext context{};
    return context;
}

void* resolveShaderInclude(const char* requestedName, const char* includerName)
{
    if (!requestedName)
        return nullptr;
    if (KRXShaderIncludeResult* result = resolveGeneratedCodeBlock(requestedName, includerName))
        return result;
    const NimbrelShaderBuildContext& context = shaderBuildContext();
    const NimbrelEffectDescLoader* loader = context.entry ? context.entry->loader : nullptr;
    const std::filesystem::path requested = pathFromText(requestedName);
    const std::filesystem::path folder = includerFolder(includerName);
    if (loader)
        if (KRXShaderIncludeResult* result = resolveIncludeFromShaderRoots(*loader, requested, folder))
            return result;
    if (KRXShaderIncludeResult* result = resolveIncludeFromEmbeddedTable(loader, requested, folder))
        return result;
    logError(services().logger, loaderCategory, "Couldn't find {0}, while trying to #include it from {1}.",
             requestedName, includerName ? includerName : "");
    return nullptr;
}

const char* getIncludeResultName(void* result)
{
    return resultOf(result)->name.c_str();
}

const char* getIncludeResultText(void* result)
{
    return resultOf(result)->text.data();
}

uint64_t getIncludeResultTextLength(void* result)
{
    return resultOf(result)->text.size();
}

void releaseIncludeResult(void* result, void*)
{
    delete resultOf(result);
}

const KRXIncludeResolverElement& shaderIncludeHandler()
{
    static const KRXIncludeResolverElement handler = {
        {KRXExtensionKind_IncludeResolver, nullptr},
        {resolveShaderInclude, getIncludeResultName, getIncludeResultText, getIncludeResultTextLength,
         releaseIncludeResult}};
    return handler;
}

} // namespace KRXNimbrelEffectDescLoaderModule
