#pragma once
// Names that a file system ignoring case or Unicode normalisation takes for one.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Zelk::Core {

// The UTF-8 name case-folded and in Unicode normalisation form C (decomposed, folded, composed
// again): "GRAIN.png" and "grain.png", and "café" written precomposed (NFC) or with a combining
// accent (NFD), give one key. A name that is not UTF-8 is its own key.
std::string foldedName(const std::string& name);

// Of the paths (relative, '/' between folders; a trailing '/' names a folder), the first two
// different ones, or folders on their way, that fold to one name: a file system that ignores
// case or normalisation would keep one of them. nullopt when none do.
std::optional<std::pair<std::string, std::string>> foldedClash(const std::vector<std::string>& paths);

} // namespace Zelk::Core
