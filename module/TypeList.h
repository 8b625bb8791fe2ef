#pragma once
// Ordered module types with an index from each type's text to the type.

#include "module/Type.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::Module {

// Ordered types with an index from each type's text to the type (the later one wins).
class TypeList {
public:
    TypeList() = default;
    explicit TypeList(std::vector<Type> types) { assign(std::move(types)); }

    void assign(std::vector<Type> types);
    void setSingle(Type type);
    void add(Type type);
    void clear();
    bool contains(const Type& type) const;
    bool containsAny(const TypeList& other) const;
    Type find(const std::string& text) const;

    const std::vector<Type>& types() const { return m_types; }
    std::size_t indexSize() const { return m_index.size(); }

private:
    std::vector<Type> m_types;
    std::unordered_map<std::string, Type> m_index;
};

} // namespace Zelk::Module
