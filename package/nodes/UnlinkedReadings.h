#pragma once
// What each filter reads for an image input that may be left unlinked.

namespace Zelk::QLMData::Desc {

class Filter;

// Gives the filter's image inputs that may be left unlinked their reading
// (DescParameter::unlinked), from one table over the built-in filters; every other image input
// of a filter must be linked.
void addUnlinkedReadings(Filter& filter);

} // namespace Zelk::QLMData::Desc
