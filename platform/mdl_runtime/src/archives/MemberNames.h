#pragma once
// The names an MDL archive's members may have: one rule for the names packed, unpacked and
// loaded, so that no archive is written that extraction refuses, nor one extracted or read
// whose names could not have been packed.

#include <cstddef>
#include <optional>
#include <string>

namespace mdlrt {

// At most this many bytes a member name, and a part of it (a folder's or the file's name).
constexpr std::size_t maxMemberNameBytes = 1024;
constexpr std::size_t maxMemberNamePartBytes = 255;
// The rule in words, for the lines that refuse a name.
constexpr const char memberNameRule[] =
    "member names are UTF-8 without control characters, of at most 1024 bytes and 255 a part";

// Whether the name stays inside the folder it is unpacked into: relative, "/"-separated, no
// empty, "." or ".." parts, no drive letter, no backslash.
bool isSafeMemberName(const std::string& name);

// Why a name cannot be a member's: not UTF-8, a control character (C0, DEL, C1), too long as a
// whole or in a part. None when it can.
std::optional<std::string> memberNameProblem(const std::string& name);

// A path for a log line: bytes that are not printable ASCII as "\xNN", so that the line stays
// one line and shows what is wrong.
std::string printablePath(const std::string& path);

// Whether the member is one of the AppleDouble files macOS's zip tools add beside a file (its
// metadata: "a/._m.mdl", or anything below "__MACOSX/"), which no package holds.
bool isAppleDoubleMember(const std::string& name);

} // namespace mdlrt
