/*
 * Turns the library's error codes into exceptions with fixed texts.
 */
#include "rendering/concurrency/FutureError.h"

namespace zentask::v1 {

// The base text stays empty: what() picks the text from the code.
future_error::future_error(future_errc code)
    : std::logic_error(std::string())
    , m_code(int(code))
{
}

const char* future_error::what() const noexcept
{
    switch (future_errc(m_code)) {
    case future_errc::broken_promise:
        return "broken promise";
    case future_errc::reduction_failed:
        return "reduction failed";
    case future_errc::no_state:
        return "no state";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

} // namespace zentask::v1
