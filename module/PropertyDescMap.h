#pragma once
// An ordered, name-indexed map of shared property descriptions.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::Module {

// Ordered, name-indexed map of shared property descriptions; names are unique.
template<class T>
class PropertyDescMapT {
public:
    // False, leaving the map as it was, when the name is taken. A position past the end appends.
    bool add(std::shared_ptr<T> desc, std::optional<std::size_t> position = std::nullopt)
    {
        if (!desc || m_index.count(desc->name))
            return false;
        m_index.emplace(desc->name, desc);
        if (position && *position < m_ordered.size())
            m_ordered.insert(m_ordered.begin() + std::ptrdiff_t(*position), std::move(desc));
        else
            m_ordered.push_back(std::move(desc));
        return true;
    }

    std::shared_ptr<T> get(const std::string& name) const
    {
        const auto it = m_index.find(name);
        return it != m_index.end() ? it->second : nullptr;
    }

    bool remove(const std::string& name)
    {
        const auto it = m_index.find(name);
        if (it == m_index.end())
            return false;
        for (auto o = m_ordered.begin(); o != m_ordered.end(); ++o) {
            if (*o == it->second) {
                m_ordered.erase(o);
                break;
            }
        }
        m_index.erase(it);
        return true;
    }

    // The entry stored under oldName gives its place in the order to desc, re-keyed by
    // desc's name; false, leaving the map as it was, when oldName is absent or desc's name
    // belongs to another entry.
    bool replace(const std::string& oldName, std::shared_ptr<T> desc)
    {
        const auto it = m_index.find(oldName);
        if (!desc || it == m_index.end())
            return false;
        if (desc->name != oldName && m_index.count(desc->name))
            return false;
        for (auto& entry : m_ordered)
            if (entry == it->second)
                entry = desc;
        m_index.erase(it);
        m_index[desc->name] = std::move(desc);
        return true;
    }

    void clear()
    {
        m_index.clear();
        m_ordered.clear();
    }

    const std::vector<std::shared_ptr<T>>& ordered() const { return m_ordered; }
    std::size_t size() const { return m_ordered.size(); }

private:
    std::unordered_map<std::string, std::shared_ptr<T>> m_index;
    std::vector<std::shared_ptr<T>> m_ordered;
};

} // namespace Zelk::Module
