#pragma once
// File access of the Nimbrel loader: whole-file reads, paths from narrow texts, and the
// existence check of a candidate path, whose file-system errors never end the process.
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace nimbrel {

// Every byte of the file at `path`; throws std::runtime_error when it cannot be read (a folder
// cannot).
std::vector<char> read_file(const std::filesystem::path& path);

} // namespace nimbrel

namespace KRXNimbrelEffectDescLoaderModule {

// A path from a narrow (UTF-8) text; '\\' separates like '/'.
std::filesystem::path pathFromText(std::string_view text);

enum class KRXNimbrelPathState { Exists, Absent, Failed };

struct KRXNimbrelCandidate {
    std::filesystem::path path; // the weakly canonical form, or the candidate itself on failure
    KRXNimbrelPathState state;
};

// The weakly canonical form of `candidate` and whether it exists. A file-system error (other
// than absence) is logged once as "Error reading file {0}" with the path and the system's
// message, and the candidate counts as failed.
KRXNimbrelCandidate checkCandidate(const std::filesystem::path& candidate);

} // namespace KRXNimbrelEffectDescLoaderModule
