#pragma once
// Small helpers shared by the runtime's sources.

#include "mi/BaseInterface.h"

#include <string_view>

namespace mdlrt {

// The runtime's sources name these interface types and helpers unqualified.
using mi::Sint32;
using mi::Size;
using mi::Uint32;
using mi::base::Handle;
using mi::base::make_handle_dup;

// Hands out a pointer with a new reference for the caller (null stays null).
template <class T>
const T* retained(const T* p)
{
    if (p)
        p->retain();
    return p;
}

// Three-way comparison as -1 / 0 / 1.
template <class T>
int compareValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

inline int compareTexts(const char* a, const char* b)
{
    return compareValues(std::string_view(a ? a : ""), std::string_view(b ? b : ""));
}

} // namespace mdlrt
