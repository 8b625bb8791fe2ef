#pragma once
// Finds the graph inputs that a visibility condition's text refers to.

#include <string_view>
#include <vector>

namespace Zelk::Cooker::Detail {

// Appends, in text order, the names of the graph inputs that a visibility condition refers
// to: "input" (also at the end of a longer word) followed by a dot or by `["`, with blanks
// (space, tab, line feed) allowed around the dot and before the bracket. A name is a run
// of "$", "_", digits and ASCII letters, possibly empty. Views point into text.
void collectInputReferences(const char* text, std::vector<std::string_view>& views);

} // namespace Zelk::Cooker::Detail
