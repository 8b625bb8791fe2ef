#include "scene/usdvalues/TfType.h"

#include "scene/usdvalues/GfMatrix4d.h"
#include "scene/usdvalues/GfVec.h"
#include "scene/usdvalues/SdfAssetPath.h"
#include "scene/usdvalues/TfToken.h"
#include "scene/usdvalues/VtArray.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Zelk::UsdValues {

struct TfType::Record {
    std::string name;
    const std::type_info* type;
};

namespace {

// The type standing for every C++ type this layer does not know.
struct UnknownTypeTag {};

struct TypeTable {
    std::vector<std::unique_ptr<TfType::Record>> records;
    std::unordered_map<std::string, const TfType::Record*> byName;
    std::unordered_map<std::type_index, const TfType::Record*> byType;

    template<class T>
    void add(const std::string& name)
    {
        records.push_back(std::make_unique<TfType::Record>(TfType::Record{name, &typeid(T)}));
        byName.emplace(name, records.back().get());
        byType.emplace(std::type_index(typeid(T)), records.back().get());
    }

    // The value type and its array form.
    template<class T>
    void addWithArray(const std::string& name)
    {
        add<T>(name);
        add<VtArray<T>>("VtArray<" + name + ">");
    }
};

const TypeTable& typeTable()
{
    // Built once, never destroyed: types are looked up during static destruction too.
    static const TypeTable* table = [] {
        auto* t = new TypeTable;
        t->add<UnknownTypeTag>("");
        t->add<void>("void");
        t->addWithArray<bool>("bool");
        t->addWithArray<int>("int");
        t->addWithArray<GfVec2i>("GfVec2i");
        t->addWithArray<GfVec3i>("GfVec3i");
        t->addWithArray<GfVec4i>("GfVec4i");
        t->addWithArray<unsigned int>("unsigned int");
        t->addWithArray<float>("float");
        t->addWithArray<GfVec2f>("GfVec2f");
        t->addWithArray<GfVec3f>("GfVec3f");
        t->addWithArray<GfVec4f>("GfVec4f");
        t->addWithArray<double>("double");
        t->addWithArray<GfVec2d>("GfVec2d");
        t->addWithArray<GfVec3d>("GfVec3d");
        t->addWithArray<GfVec4d>("GfVec4d");
        t->addWithArray<GfMatrix4d>("GfMatrix4d");
        t->addWithArray<std::string>("string");
        // Arrays of tokens and asset paths are value types too, which the module values
        // do not take: they stay unrecognised by the scene's type registry.
        t->addWithArray<TfToken>("TfToken");
        t->addWithArray<SdfAssetPath>("SdfAssetPath");
        return t;
    }();
    return *table;
}

} // namespace

TfType::TfType() : m_record(typeTable().records.front().get()) {}

TfType TfType::FindByName(const std::string& name)
{
    const TypeTable& table = typeTable();
    auto it = name.empty() ? table.byName.end() : table.byName.find(name);
    return it == table.byName.end() ? TfType() : TfType(it->second);
}

TfType TfType::FindByTypeid(const std::type_info& type)
{
    const TypeTable& table = typeTable();
    auto it = table.byType.find(std::type_index(type));
    return it == table.byType.end() ? TfType() : TfType(it->second);
}

bool TfType::IsUnknown() const
{
    return m_record == typeTable().records.front().get();
}

const std::type_info& TfType::GetTypeid() const
{
    return *m_record->type;
}

const std::string& TfType::GetTypeName() const
{
    return m_record->name;
}

std::string TfType::GetCanonicalTypeName(const std::type_info& type)
{
    const TypeTable& table = typeTable();
    auto it = table.byType.find(std::type_index(type));
    if (it != table.byType.end() && it->second != table.records.front().get())
        return it->second->name;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

} // namespace Zelk::UsdValues
