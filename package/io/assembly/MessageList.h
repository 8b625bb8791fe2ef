#pragma once
// Findings of the engine-side readers, in the order they were added.

#include <cstdint>
#include <list>
#include <string>

namespace Dyx::Vuv {

// Findings of the engine-side readers (compiled assemblies, the linker), in the order added.
class MessageList
{
public:
    struct Entry
    {
        int32_t severity = 0;
        int32_t code = 0;
        std::string text;
    };

    // Throws std::length_error("list too long") when the list is full.
    void add(int32_t severity, int32_t code, const std::string& text);

    const std::list<Entry>& entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

private:
    std::list<Entry> m_entries;
};

} // namespace Dyx::Vuv
