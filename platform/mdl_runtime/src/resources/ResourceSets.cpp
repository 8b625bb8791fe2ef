/*
 * Matches file names against patterns that hold markers, and lists the files a pattern names in a
 * directory or inside a container. findSetMembers picks the place to search and passes the names
 * it finds to matchSetMember, which counts the markers and lets matchFrom read the frame and tile
 * out of the name. Members come back sorted by frame, v, u and name, and setMemberClash depends on
 * that order. Nothing is kept between calls.
 */
#include "platform/mdl_runtime/src/resources/ResourceSets.h"

#include "platform/mdl_runtime/src/archives/ArchiveApi.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <tuple>

namespace mdlrt {

namespace {

namespace fs = std::filesystem;

// The '#' count of a sequence marker at `at` ("<##>": 2), 0 when none starts there.
std::size_t sequenceMarker(const std::string& text, std::size_t at)
{
    if (at >= text.size() || text[at] != '<')
        return 0;
    std::size_t end = at + 1;
    while (end < text.size() && text[end] == '#')
        ++end;
    // "<>" has no '#' and an unclosed "<##" has no '>', so both give 0 and are matched as ordinary
    // text.
    return end > at + 1 && end < text.size() && text[end] == '>' ? end - at - 1 : 0;
}

// The cast matters: std::isdigit is undefined for negative values, which a signed char holds for
// bytes above 127.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// An integer of [-]?[0-9]+ at `at`, at most 9 digits so that it fits; its length, 0 for none.
std::size_t integerAt(const std::string& text, std::size_t at, int& value)
{
    std::size_t i = at + (at < text.size() && text[at] == '-' ? 1 : 0);
    const std::size_t first = i;
    long long number = 0;
    while (i < text.size() && isDigit(text[i]) && i - first < 9)
        number = number * 10 + (text[i++] - '0');
    // A tenth digit fails the whole integer instead of being left over for the rest of the
    // pattern, and `value` stays untouched. "-12" sets -12 and returns 3.
    if (i == first || (i < text.size() && isDigit(text[i])))
        return 0;
    value = static_cast<int>(text[at] == '-' ? -number : number);
    return i - at;
}

bool isTileMarkerAt(const std::string& text, std::size_t at)
{
    return text.compare(at, 6, "<UDIM>") == 0 || text.compare(at, 9, "<UVTILE0>") == 0 ||
           text.compare(at, 9, "<UVTILE1>") == 0;
}

// Recursion only at the markers (at most one of each kind): a name of any length is walked
// in a loop.
bool matchFrom(const std::string& pattern, std::size_t p, const std::string& name, std::size_t n, SetMember& member)
{
    while (p < pattern.size() && !sequenceMarker(pattern, p) && !isTileMarkerAt(pattern, p)) {
        if (n >= name.size() || pattern[p] != name[n])
            return false;
        ++p;
        ++n;
    }
    // The name must be used up together with the pattern, so "a.png" does not match "a.png.bak".
    if (p == pattern.size())
        return n == name.size();
    if (const std::size_t hashes = sequenceMarker(pattern, p)) {
        // The longest run of digits first; a shorter one when the rest then matches.
        std::size_t digits = 0;
        while (digits < hashes && n + digits < name.size() && isDigit(name[n + digits]))
            ++digits;
        // With "a<###>1.png" and "a121.png", three digits leave ".png" for "1.png" and fail; two
        // digits give frame 12 and the rest matches.
        for (; digits > 0; --digits) {
            long long frame = 0;
            // The sum stops as soon as it passes the int range, so a long run of digits cannot
            // overflow; that length is then given up for a shorter one.
            for (std::size_t i = 0; i < digits && frame <= 2147483647; ++i)
                frame = frame * 10 + (name[n + i] - '0');
            if (frame <= 2147483647 && matchFrom(pattern, p + hashes + 2, name, n + digits, member)) {
                member.frame = static_cast<int>(frame);
                return true;
            }
        }
        return false;
    }
    if (pattern.compare(p, 6, "<UDIM>") == 0) {
        if (n + 4 > name.size() || !std::all_of(name.begin() + long(n), name.begin() + long(n + 4), isDigit))
            return false;
        // Tiles run ten to a row: 1001 is u 0, v 0 and 1012 gives index 11, so u 1, v 1. 1000
        // gives -1 and is refused.
        const int index = std::stoi(name.substr(n, 4)) - 1001;
        if (index < 0 || !matchFrom(pattern, p + 6, name, n + 4, member))
            return false;
        member.u = index % 10;
        member.v = index / 10;
        return true;
    }
    int u = 0, v = 0;
    if (name.compare(n, 2, "_u") != 0)
        return false;
    const std::size_t uLength = integerAt(name, n + 2, u);
    if (uLength == 0 || name.compare(n + 2 + uLength, 2, "_v") != 0)
        return false;
    const std::size_t vLength = integerAt(name, n + 4 + uLength, v);
    if (vLength == 0 || !matchFrom(pattern, p + 9, name, n + 4 + uLength + vLength, member))
        return false;
    // Offset 7 in the marker is its digit. "_u1_v2" is tile (0, 1) under "<UVTILE1>" and (1, 2)
    // under "<UVTILE0>".
    const int base = pattern[p + 7] == '1' ? 1 : 0;
    member.u = u - base;
    member.v = v - base;
    return true;
}

bool byFrameAndTile(const SetMember& a, const SetMember& b)
{
    // The name comes last, so members with the same frame and tile stand side by side in a fixed
    // order.
    return std::tie(a.frame, a.v, a.u, a.name) < std::tie(b.frame, b.v, b.u, b.name);
}

} // namespace

bool hasTileMarker(const std::string& name)
{
    for (std::size_t at = name.find('<'); at != std::string::npos; at = name.find('<', at + 1))
        if (isTileMarkerAt(name, at))
            return true;
    return false;
}

bool hasSequenceMarker(const std::string& name)
{
    for (std::size_t at = name.find('<'); at != std::string::npos; at = name.find('<', at + 1))
        if (sequenceMarker(name, at))
            return true;
    return false;
}

std::optional<SetMember> matchSetMember(const std::string& pattern, const std::string& name)
{
    // A name holds at most one marker of each kind; with more it names no file.
    std::size_t sequences = 0, tiles = 0;
    for (std::size_t at = pattern.find('<'); at != std::string::npos; at = pattern.find('<', at + 1)) {
        sequences += sequenceMarker(pattern, at) ? 1 : 0;
        tiles += isTileMarkerAt(pattern, at) ? 1 : 0;
    }
    if (sequences > 1 || tiles > 1)
        return std::nullopt;
    SetMember member;
    if (!matchFrom(pattern, 0, name, 0, member))
        return std::nullopt;
    member.name = name;
    return member;
}

std::vector<SetMember> findSetMembers(const std::string& pattern)
{
    std::vector<SetMember> members;
    std::error_code ec;
    // "<container>:<member pattern>": the container is the longest prefix that is a file.
    for (std::size_t colon = pattern.rfind(':'); colon != std::string::npos && colon > 0;
         colon = pattern.rfind(':', colon - 1)) {
        const std::string container = pattern.substr(0, colon);
        // A colon that does not follow a file name is passed over, such as the one in a Windows
        // drive letter.
        if (!fs::is_regular_file(container, ec))
            continue;
        const std::string memberPattern = pattern.substr(colon + 1);
        for (const std::string& name : containerFiles(container))
            if (auto member = matchSetMember(memberPattern, name)) {
                member->name = container + ":" + name;
                members.push_back(*member);
            }
        std::sort(members.begin(), members.end(), byFrameAndTile);
        // The first container found ends the search, even when none of its members match.
        return members;
    }
    const fs::path path(pattern);
    const std::string filePattern = path.filename().string();
    // An error on opening or advancing ends the listing through `ec`, leaving the members found so
    // far.
    for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            if (auto member = matchSetMember(filePattern, it->path().filename().string())) {
                member->name = it->path().string();
                members.push_back(*member);
            }
    std::sort(members.begin(), members.end(), byFrameAndTile);
    return members;
}

// Compares neighbours only, so the members must be sorted by frame and tile, as findSetMembers
// returns them.
std::string setMemberClash(const std::vector<SetMember>& members)
{
    for (std::size_t i = 1; i < members.size(); ++i)
        if (members[i].frame == members[i - 1].frame && members[i].u == members[i - 1].u &&
            members[i].v == members[i - 1].v)
            return "'" + members[i - 1].name + "' and '" + members[i].name + "' are the same frame and tile";
    return {};
}

} // namespace mdlrt
