/*
 * Joins the texts of collected diagnostics, one per line, for output when tests fail.
 */
#pragma once

#include "platform/mdl_sdk/lang/Diagnostics.h"

#include <string>

namespace mdlrt::lang::test {

inline std::string messages(const Diagnostics& d)
{
    std::string out;
    for (const Diagnostic& m : d.all())
        out += m.text() + "\n";
    return out;
}

} // namespace mdlrt::lang::test
