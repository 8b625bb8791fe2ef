#pragma once
// The failures of the futures library itself: broken promises, failed reductions, missing states.

#include <stdexcept>

namespace zentask::v1 {

enum class future_errc : int {
    broken_promise = 1,
    reduction_failed = 2,
    no_state = 3,
};

// A failure of the futures library itself; what() gives the text of its code.
class future_error : public std::logic_error
{
public:
    explicit future_error(future_errc code);

    int code() const noexcept { return m_code; }
    const char* what() const noexcept override;

private:
    int m_code;
};

} // namespace zentask::v1
