#pragma once
// The exception that ends a link with one severity-2 message and no buffer.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Dyx::Linker::Detail {

// Ends a link with one severity-2 message: assembly data that translation cannot trust, or
// a node that needs a stage of the linker that is not available. The link driver turns it
// into the message and writes no buffer.
class LinkFailure : public std::runtime_error
{
public:
    LinkFailure(int32_t code, const std::string& text)
        : std::runtime_error(text)
        , m_code(code)
    {
    }
    int32_t code() const { return m_code; }

private:
    int32_t m_code;
};

} // namespace Dyx::Linker::Detail
