/*
 * Copies each finding's severity, code and text into a new entry at the list's end, keeping
 * arrival order.
 */
#include "package/io/assembly/MessageList.h"

#include <stdexcept>

namespace Dyx::Vuv {

void MessageList::add(int32_t severity, int32_t code, const std::string& text)
{
    if (m_entries.size() >= m_entries.max_size())
        throw std::length_error("list too long");
    m_entries.push_back(Entry{severity, code, text});
}

} // namespace Dyx::Vuv
