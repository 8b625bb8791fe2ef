/*
 * Turns the SOURCE_DATE_EPOCH variable into the packed DOS date and time of ZIP headers, falling
 * back to 1980-01-01 when the variable gives no usable time.
 */
#include "platform/mdl_runtime/src/zip/ZipTime.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace mdlrt {

DosDateTime zipEntryTime()
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    errno = 0;
    const long long seconds = epoch && *epoch ? std::strtoll(epoch, &end, 10) : -1;
    std::tm utc{};
    const std::time_t when = std::time_t(seconds);
    // An unset or empty variable leaves end null and seconds at -1, so the sign test has to come
    // before *end is read.
    if (seconds < 0 || errno != 0 || *end != '\0' || !gmtime_r(&when, &utc))
        return {std::uint16_t((1 << 5) | 1), 0}; // 1980-01-01 00:00
    if (utc.tm_year + 1900 < 1980)
        return {std::uint16_t((1 << 5) | 1), 0};
    if (utc.tm_year + 1900 > 2107) { // the format's last time: 2107-12-31 23:59:58
        utc.tm_year = 2107 - 1900;
        utc.tm_mon = 11;
        utc.tm_mday = 31;
        utc.tm_hour = 23;
        utc.tm_min = 59;
        utc.tm_sec = 58;
    }
    // 2024-03-15 12:30:41 gives date (44 << 9) | (3 << 5) | 15 = 22639 and time (12 << 11) | (30
    // << 5) | 20 = 25556: seconds are kept in steps of two.
    return {std::uint16_t(((utc.tm_year + 1900 - 1980) << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday),
            std::uint16_t((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2))};
}

} // namespace mdlrt
