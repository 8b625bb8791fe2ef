/*
 * Reads whole files, turns narrow texts into paths and checks candidate paths. Reading reports
 * failure by exception, while the candidate check uses error codes and turns failure into a state.
 */
#include "krx/nimbrel/NimbrelFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "krx/nimbrel/NimbrelDiagnostics.h"
#include "krx/nimbrel/NimbrelServices.h"

namespace nimbrel {

std::vector<char> read_file(const std::filesystem::path& path)
{
    std::error_code error;
    // Tested first because some platforms let a stream open a folder.
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error("not a file: " + path.string());
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot open " + path.string());
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

} // namespace nimbrel

namespace KRXNimbrelEffectDescLoaderModule {

std::filesystem::path pathFromText(std::string_view text)
{
    std::string generic(text);
    std::replace(generic.begin(), generic.end(), '\\', '/');
    return generic;
}

KRXNimbrelCandidate checkCandidate(const std::filesystem::path& candidate)
{
    std::error_code error;
    // Accepts a path whose last parts do not exist, so absence is settled by `exists` below and is
    // no error here.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(candidate, error);
    if (!error) {
        const bool exists = std::filesystem::exists(canonical, error);
        if (!error)
            return {std::move(canonical), exists ? KRXNimbrelPathState::Exists : KRXNimbrelPathState::Absent};
    } else {
        // The failed call left no usable path, so the message and the result fall back to the
        // candidate.
        canonical = candidate;
    }
    logError(services().logger, loaderCategory, "Error reading file {0}",
             canonical.string() + ": " + error.message());
    return {std::move(canonical), KRXNimbrelPathState::Failed};
}

} // namespace KRXNimbrelEffectDescLoaderModule
