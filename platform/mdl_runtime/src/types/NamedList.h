#pragma once
// Ordered list of named entries: the common body of the type, value, expression and
// annotation lists. Long lists (a definition's parameters, a struct's fields) are found by
// name through an index, so that building and reading them stays linear.

#include "mi/BaseInterface.h"
#include "platform/mdl_runtime/src/types/NameSlots.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace mdlrt {

template <class Item>
class NamedList {
public:
    using Handle = mi::base::Handle<const Item>;

    mi::Size size() const { return m_entries.size(); }

    mi::Sint32 indexOf(const char* name) const
    {
        if (!name)
            return -1;
        if (!m_slots.empty())
            return m_slots.find(name, [this](std::size_t i) { return std::string_view(m_entries[i].name); });
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name == name)
                return static_cast<mi::Sint32>(i);
        return -1;
    }

    const char* nameAt(mi::Size index) const
    {
        return index < m_entries.size() ? m_entries[index].name.c_str() : nullptr;
    }

    // One reference for the caller.
    const Item* at(mi::Size index) const
    {
        if (index >= m_entries.size())
            return nullptr;
        return mi::base::make_handle_dup(m_entries[index].item.get()).extract();
    }
    const Item* find(const char* name) const
    {
        const mi::Sint32 index = indexOf(name);
        return index < 0 ? nullptr : at(static_cast<mi::Size>(index));
    }
    Handle handleAt(mi::Size index) const { return m_entries.at(index).item; }

    mi::Sint32 set(mi::Size index, const Item* item)
    {
        if (!item)
            return -1;
        if (index >= m_entries.size())
            return -2;
        m_entries[index].item = mi::base::make_handle_dup(item);
        return 0;
    }
    mi::Sint32 set(const char* name, const Item* item)
    {
        if (!name || !item)
            return -1;
        const mi::Sint32 index = indexOf(name);
        return index < 0 ? -2 : set(static_cast<mi::Size>(index), item);
    }
    mi::Sint32 add(const char* name, const Item* item)
    {
        if (!name || !item)
            return -1;
        if (indexOf(name) >= 0)
            return -2;
        m_entries.push_back({name, mi::base::make_handle_dup(item)});
        if (m_entries.size() < IndexedFrom)
            return 0;
        if (m_slots.fits(m_entries.size()))
            m_slots.place(m_entries.size() - 1, m_entries.back().name);
        else
            m_slots.assign(std::max<std::size_t>(4 * IndexedFrom, 2 * m_slots.size()), m_entries.size(),
                           [this](std::size_t i) { return std::string_view(m_entries[i].name); });
        return 0;
    }

private:
    static constexpr std::size_t IndexedFrom = NameSlots::IndexedFrom;

    struct Entry {
        std::string name;
        Handle item;
    };

    std::vector<Entry> m_entries;
    // The index by name (none below IndexedFrom entries); it copies with the list.
    NameSlots m_slots;
};

} // namespace mdlrt
