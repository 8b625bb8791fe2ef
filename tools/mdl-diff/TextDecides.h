// The forms on which the conforming compiler departs from the MDL 1.7 language text: a
// disagreement on one of them is decided by the text (our runtime follows it), and the
// tables of tests/platform/mdl_runtime/lang hold a module of each with its section.
#pragma once

#include <string>

namespace MdlDiff {

// The section of the text that decides the disagreement of these first errors (`ours` and
// `reference` of the module `text`, "" for a side that accepts it); empty when it is no such form.
std::string textDecides(const std::string& ours, const std::string& reference, const std::string& text);

} // namespace MdlDiff
