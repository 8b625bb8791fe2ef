#pragma once
// Bytes of small, valid resource files shared by the runtime's resource tests.

#include <string>

namespace mdlrt::test {

// An IES light profile: type C, 3 vertical x 2 horizontal angles, multiplier 2.
inline const std::string validIes = "IESNA:LM-63-2002\r\n[TEST] small\r\n[MANUFAC] nobody\r\nTILT=NONE\r\n"
                                    "1 1000 2 3 2 1 2 0 0 0\n1 1 60\n0 45 90\n0 180\n"
                                    "100 50 0\n200 100 0\n";

} // namespace mdlrt::test
