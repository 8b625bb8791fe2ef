#pragma once
// The time that the ZIP headers of written MDLE files and MDL archives carry. A fixed time
// makes the same input give the same bytes, run after run.

#include <cstdint>

namespace mdlrt {

struct DosDateTime {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

// SOURCE_DATE_EPOCH (seconds since 1970, taken in UTC) when it is set to a number, else
// 1980-01-01 00:00, the earliest time a ZIP header holds; clamped to the years 1980 to 2107.
DosDateTime zipEntryTime();

} // namespace mdlrt
