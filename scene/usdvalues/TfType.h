#pragma once
// The value types of the scene values by name and by C++ type.

#include <string>
#include <typeinfo>

namespace Zelk::UsdValues {

// The value types of this layer by name and by C++ type: the scalars, strings, tokens,
// asset paths, Gf vectors and matrices, and their arrays. Any other C++ type is the unknown type.
class TfType
{
public:
    struct Record;

    // The unknown type.
    TfType();

    static TfType GetUnknownType() { return TfType(); }
    // By the USD spelling of the name ("float", "GfVec3f", "VtArray<int>"); unknown otherwise.
    static TfType FindByName(const std::string& name);
    static TfType FindByTypeid(const std::type_info& type);
    template<class T>
    static TfType Find() { return FindByTypeid(typeid(T)); }

    bool IsUnknown() const;
    const std::type_info& GetTypeid() const;
    const std::string& GetTypeName() const;
    // The USD spelling of a registered type's name; the demangled C++ name of any other.
    static std::string GetCanonicalTypeName(const std::type_info& type);

    // The types of this layer derive from nothing, so a type is only its own kind.
    bool IsA(const TfType& other) const { return *this == other; }
    template<class T>
    bool IsA() const { return IsA(Find<T>()); }

    bool operator==(const TfType& other) const { return m_record == other.m_record; }
    bool operator!=(const TfType& other) const { return m_record != other.m_record; }

private:
    explicit TfType(const Record* record) : m_record(record) {}
    const Record* m_record;
};

} // namespace Zelk::UsdValues
