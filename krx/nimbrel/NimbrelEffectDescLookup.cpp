// Finding an effect description by name: the loader's effect directories first, then the
// built-in table; parsing it and registering the entry.
#include <cstring>
#include <string>

#include "krx/nimbrel/NimbrelBuiltinEffects.h"
#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelEffectDescLoader.h"
#include "krx/nimbrel/NimbrelEffectDescParser.h"
#include "krx/nimbrel/NimbrelFiles.h"
#include "krx/nimbrel/NimbrelServices.h"

namespace KRXNimbrelEffectDescLoaderModule {
namespace {

// Parses `text` and registers it under `name`; the first entry of a name stays.
int32_t parseAndRegister(NimbrelEffectDescLoader& loader, const char* name, std::string_view text,
                         const std::filesystem::path& sourcePath, KRXEffectDesc* out)
{
    // Parsed into a local first, so a failure leaves the registry as it was. When `name` is
    // already registered the text is still parsed and the result is 0, but `out` gets the
    // interface of the earlier entry and the new description is dropped.
    KRXNimbrelEffectDesc desc;
    const std::string source = sourcePath.empty() ? "effect description '" + std::string(name) + "'" : sourcePath.string();
    if (!parseEffectDesc(desc, text, source))
        return -3;
    *out = registerEffectDesc(loader, name, std::move(desc), sourcePath).first->descInterface;
    return 0;
}

} // namespace

int32_t loadEffectDescFromFiles(NimbrelEffectDescLoader& loader, const char* name, KRXEffectDesc* out)
{
    const std::filesystem::path fileName = pathFromText(std::string(name) + ".toml");
    // An absent, unreadable or empty file moves the search on: with directories A and B, an empty
    // file in A lets the one in B be used.
    for (const std::filesystem::path& directory : loader.effectPaths) {
        const KRXNimbrelCandidate candidate = checkCandidate(directory / fileName);
        if (candidate.state != KRXNimbrelPathState::Exists)
            continue;
        std::vector<char> bytes;
        try {
            bytes = nimbrel::read_file(candidate.path);
        } catch (const std::runtime_error&) {
            logError(services().logger, loaderCategory, "Error reading file {0}", candidate.path.string());
            continue;
        }
        // Tested before the terminator is added, after which the size could no longer be 0.
        if (bytes.empty()) {
            logError(services().logger, loaderCategory, "Empty file contents from reading file {0}",
                     candidate.path.string());
            continue;
        }
        // The view below counts this NUL; parseEffectDesc cuts the text at the first one it finds.
        bytes.push_back('\0');
        // The first file read decides: one that does not parse ends the search.
        return parseAndRegister(loader, name, std::string_view(bytes.data(), bytes.size()), candidate.path, out);
    }
    return -3;
}

// The empty source path marks the entry as having no file, so its reload returns the current
// version and changes nothing.
int32_t loadBuiltinEffectDesc(NimbrelEffectDescLoader& loader, const char* name, KRXEffectDesc* out)
{
    const std::string_view* text = findBuiltinEffectDesc(name);
    return text ? parseAndRegister(loader, name, *text, {}, out) : -3;
}

int32_t loadEffectDesc(void* context, const char* name, KRXEffectDesc* out)
{
    auto& loader = *static_cast<NimbrelEffectDescLoader*>(context);
    if (!name)
        return -3;
    // Any -3 leads on to the built-in table, also one from a file that was found but did not
    // parse. Registered names are not looked up first: a repeated load reads and parses again.
    if (loadEffectDescFromFiles(loader, name, out) == 0)
        return 0;
    return loadBuiltinEffectDesc(loader, name, out);
}

int32_t loadEffectDescFromText(void* context, const char* name, const char* text, KRXEffectDesc* out)
{
    if (!name || !text)
        return -3;
    return parseAndRegister(*static_cast<NimbrelEffectDescLoader*>(context), name,
                            std::string_view(text, std::strlen(text)), {}, out);
}

} // namespace KRXNimbrelEffectDescLoaderModule
