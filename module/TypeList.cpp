/*
 * Keeps a vector of types in insertion order and a map from each type's text in step, so every
 * change touches both. Duplicates stay in the vector but share one map entry, which is why
 * indexSize can be smaller than the vector.
 */
#include "module/TypeList.h"

namespace Zelk::Module {

void TypeList::assign(std::vector<Type> types)
{
    m_types = std::move(types);
    m_index.clear();
    for (const Type& type : m_types)
        m_index[type.toString()] = type;
}

void TypeList::setSingle(Type type)
{
    m_types.clear();
    m_index.clear();
    add(std::move(type));
}

void TypeList::add(Type type)
{
    // The index is filled before the move, which may leave type without its meta.
    m_index[type.toString()] = type;
    m_types.push_back(std::move(type));
}

void TypeList::clear()
{
    m_types.clear();
    m_index.clear();
}

bool TypeList::contains(const Type& type) const
{
    for (const Type& t : m_types)
        if (t == type)
            return true;
    return false;
}

bool TypeList::containsAny(const TypeList& other) const
{
    for (const Type& t : other.m_types)
        if (contains(t))
            return true;
    return false;
}

Type TypeList::find(const std::string& text) const
{
    const auto it = m_index.find(text);
    return it != m_index.end() ? it->second : Type();
}

} // namespace Zelk::Module
