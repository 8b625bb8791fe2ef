#pragma once
// The MDLE container (see README.md, "MDLE files"): an 8-byte marker, a 16-byte hash block,
// then a ZIP whose offsets count from the start of the hash block. Every member carries its
// MD5 in an extra field of its local header; "main.mdl" comes first, resources under
// "resources/" are stored uncompressed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mdlrt::mdle {

constexpr const char* mainMember = "main.mdl";
constexpr const char* resourceFolder = "resources/";
constexpr const char* thumbnailFolder = "thumbnails/";

// Writes the members in order (the first should be "main.mdl") through a temporary file:
// nothing is left at `path` on failure. False with the reason in `error`.
bool write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members, std::string& error);

// Checks a container before anything is read from it: the marker; a ZIP with "main.mdl",
// member names relative without "." or ".." parts or backslashes, every member readable
// (CRC); and, when the members carry MD5 fields (files of some other writers do not), every
// member's MD5 and the hash block. Empty when sound, else the reason.
std::string verify(const std::string& path);

// The marker an MDL archive starts with; its ZIP follows from byte 8 on.
constexpr char archiveMarker[8] = {'M', 'D', 'R', 0x00, 0x00, 0x01, 0x00, 0x00};

// The marker a file starts with: an MDLE file's, an MDL archive's or none.
enum class Marker { None, Mdle, Archive };
Marker markerOf(const std::string& path);

// Where the ZIP of a container starts: after the marker of an MDLE file or of an MDL archive,
// at 0 in any other file (a plain ZIP).
uint64_t zipStart(const std::string& path);

} // namespace mdlrt::mdle
