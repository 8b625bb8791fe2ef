#pragma once
// The files a resource name with markers stands for: a uv-tile marker ("<UDIM>", "<UVTILE0>",
// "<UVTILE1>") names a tile set, a sequence marker ("<#>", "<##>", ...) a sequence of frames.

#include <optional>
#include <string>
#include <vector>

namespace mdlrt {

// One file of a set: its name (as listed), its frame number and its uv tile.
struct SetMember {
    std::string name;
    int frame = 0;
    int u = 0;
    int v = 0;
};

bool hasTileMarker(const std::string& name);
bool hasSequenceMarker(const std::string& name);
inline bool hasSetMarker(const std::string& name) { return hasTileMarker(name) || hasSequenceMarker(name); }

// `name` as a member of `pattern`: "<UDIM>" four digits from 1001 (u below ten), "<UVTILE0>"
// and "<UVTILE1>" "_u<int>_v<int>" (0- and 1-based), "<#...#>" a frame of at most as many
// digits as '#'; other characters as they are. A pattern of more than one marker of a kind
// matches nothing (MDL allows one of each).
std::optional<SetMember> matchSetMember(const std::string& pattern, const std::string& name);

// The files of a set: `pattern` a path whose file name holds the markers, or
// "<container>:<member pattern>" for the members of an archive or MDLE. By frame, then v and u.
std::vector<SetMember> findSetMembers(const std::string& pattern);

// Why the members cannot be told apart: two of them are the same frame and tile (leading zeros:
// "a1.png" and "a01.png" of "a<##>.png"); empty when they can.
std::string setMemberClash(const std::vector<SetMember>& members);

} // namespace mdlrt
