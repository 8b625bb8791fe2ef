#pragma once
// The names of attribute value types: the C++ type each stands for and the role of an alias.

#include "scene/usdvalues/TfToken.h"
#include "scene/usdvalues/TfType.h"

#include <string>

namespace Zelk::UsdValues {

// The name of an attribute value type ("float3", "color3f", "int[]"): the C++ value type
// it stands for, and the role that an alias adds ("Color", "Point", ...). The empty name
// stands for no type.
class SdfValueTypeName
{
public:
    struct Record;

    SdfValueTypeName() = default;

    // By its text; the empty name for a text that names no value type.
    static SdfValueTypeName Find(const std::string& name);

    explicit operator bool() const { return m_record != nullptr; }
    TfToken GetAsToken() const;
    TfType GetType() const;
    // "Color", "Point", "Normal", "Vector", "TextureCoordinate"; empty for a plain name.
    TfToken GetRole() const;
    bool IsArray() const;
    SdfValueTypeName GetScalarType() const;
    SdfValueTypeName GetArrayType() const;

    bool operator==(const SdfValueTypeName& other) const { return m_record == other.m_record; }
    bool operator!=(const SdfValueTypeName& other) const { return m_record != other.m_record; }

private:
    explicit SdfValueTypeName(const Record* record) : m_record(record) {}
    const Record* m_record = nullptr;
};

} // namespace Zelk::UsdValues
