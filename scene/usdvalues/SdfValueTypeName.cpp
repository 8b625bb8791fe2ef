#include "scene/usdvalues/SdfValueTypeName.h"

#include "scene/usdvalues/GfMatrix4d.h"
#include "scene/usdvalues/GfVec.h"
#include "scene/usdvalues/SdfAssetPath.h"
#include "scene/usdvalues/VtArray.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace Zelk::UsdValues {

struct SdfValueTypeName::Record {
    TfToken name;
    TfType type;
    TfToken role;
    const Record* scalar = nullptr; // null for a scalar name
    const Record* array = nullptr;  // null for an array name
};

namespace {

struct NameTable {
    std::vector<std::unique_ptr<SdfValueTypeName::Record>> records;
    std::unordered_map<std::string, const SdfValueTypeName::Record*> byName;

    // The scalar name and its array form "<name>[]".
    template<class T>
    void add(const char* name, const char* role = "")
    {
        auto scalar = std::make_unique<SdfValueTypeName::Record>();
        scalar->name = TfToken(name);
        scalar->type = TfType::Find<T>();
        scalar->role = TfToken(role);
        auto array = std::make_unique<SdfValueTypeName::Record>();
        array->name = TfToken(std::string(name) + "[]");
        array->type = TfType::Find<VtArray<T>>();
        array->role = scalar->role;
        array->scalar = scalar.get();
        scalar->array = array.get();
        byName.emplace(scalar->name.GetString(), scalar.get());
        byName.emplace(array->name.GetString(), array.get());
        records.push_back(std::move(scalar));
        records.push_back(std::move(array));
    }
};

const NameTable& nameTable()
{
    static const NameTable* table = [] {
        auto* t = new NameTable;
        t->add<bool>("bool");
        t->add<int>("int");
        t->add<unsigned int>("uint");
        t->add<float>("float");
        t->add<double>("double");
        t->add<std::string>("string");
        t->add<TfToken>("token");
        t->add<SdfAssetPath>("asset");
        t->add<GfVec2i>("int2");
        t->add<GfVec3i>("int3");
        t->add<GfVec4i>("int4");
        t->add<GfVec2f>("float2");
        t->add<GfVec3f>("float3");
        t->add<GfVec4f>("float4");
        t->add<GfVec2d>("double2");
        t->add<GfVec3d>("double3");
        t->add<GfVec4d>("double4");
        t->add<GfMatrix4d>("matrix4d");
        // Role names: the same value types with a meaning attached.
        t->add<GfVec3f>("color3f", "Color");
        t->add<GfVec4f>("color4f", "Color");
        t->add<GfVec3d>("color3d", "Color");
        t->add<GfVec4d>("color4d", "Color");
        t->add<GfVec3f>("point3f", "Point");
        t->add<GfVec3d>("point3d", "Point");
        t->add<GfVec3f>("normal3f", "Normal");
        t->add<GfVec3d>("normal3d", "Normal");
        t->add<GfVec3f>("vector3f", "Vector");
        t->add<GfVec3d>("vector3d", "Vector");
        t->add<GfVec2f>("texCoord2f", "TextureCoordinate");
        t->add<GfVec2d>("texCoord2d", "TextureCoordinate");
        t->add<GfVec3f>("texCoord3f", "TextureCoordinate");
        t->add<GfVec3d>("texCoord3d", "TextureCoordinate");
        t->add<GfMatrix4d>("frame4d", "Frame");
        return t;
    }();
    return *table;
}

} // namespace

SdfValueTypeName SdfValueTypeName::Find(const std::string& name)
{
    const NameTable& table = nameTable();
    auto it = table.byName.find(name);
    return it == table.byName.end() ? SdfValueTypeName() : SdfValueTypeName(it->second);
}

TfToken SdfValueTypeName::GetAsToken() const
{
    return m_record ? m_record->name : TfToken();
}

TfType SdfValueTypeName::GetType() const
{
    return m_record ? m_record->type : TfType();
}

TfToken SdfValueTypeName::GetRole() const
{
    return m_record ? m_record->role : TfToken();
}

bool SdfValueTypeName::IsArray() const
{
    return m_record && m_record->scalar;
}

SdfValueTypeName SdfValueTypeName::GetScalarType() const
{
    if (!m_record)
        return {};
    return SdfValueTypeName(m_record->scalar ? m_record->scalar : m_record);
}

SdfValueTypeName SdfValueTypeName::GetArrayType() const
{
    if (!m_record)
        return {};
    return SdfValueTypeName(m_record->array ? m_record->array : m_record);
}

} // namespace Zelk::UsdValues
