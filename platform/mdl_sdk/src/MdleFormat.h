#pragma once
// The MDLE container (see README.md, "MDLE files"): a ZIP whose first member is "main.mdl",
// resources under "resources/", and a last member "digests.md5" holding the MD5 digest of
// every other member.

#include <string>
#include <utility>
#include <vector>

namespace mdlrt::mdle {

constexpr const char* mainMember = "main.mdl";
constexpr const char* digestMember = "digests.md5";
constexpr const char* resourceFolder = "resources/";

// Lower-case hex MD5 of the bytes.
std::string md5Hex(const std::string& bytes);

// Writes the members in order and the digest member after them, through a temporary file
// (nothing is left at `path` on failure). False with the reason in `error`.
bool write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members, std::string& error);

// Checks a container before anything is read from it: a ZIP with "main.mdl", member names
// relative without "." or ".." parts or backslashes, every member readable (CRC), and, when the
// digest member is there (files of other writers lack it), every member listed with its digest
// and every listed member present. Empty when sound, else the reason.
std::string verify(const std::string& path);

} // namespace mdlrt::mdle
