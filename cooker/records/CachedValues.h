#pragma once
// Typed reads of a node's resolved inherited values for the record writer.

#include "data/attribute/Vec.h"

namespace Zelk::Cooker::Detail {

struct CompNodeStruct;
struct InheritedValue;

// Reads of a node's resolved inherited values. An absent integer reads as 0; an absent or
// mistyped pair raises boost::bad_get, which the record writer turns into a diagnostic.
const InheritedValue* findCachedValue(const CompNodeStruct& node, const char* name);
int cachedInt(const CompNodeStruct& node, const char* name);
Data::Vec<int, 2> cachedInt2(const CompNodeStruct& node, const char* name);
Data::Vec<float, 2> cachedFloat2(const CompNodeStruct& node, const char* name);
bool cachedIsDynamic(const CompNodeStruct& node, const char* name);

} // namespace Zelk::Cooker::Detail
