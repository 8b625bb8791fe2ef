/*
 * Maps USD value types to module types, each paired with a function that turns a VtValue into a
 * module value. The map is built once, on first use, and is not changed afterwards.
 * findUSDTypeInfo looks up an entry by the C++ type behind a TfType, and the caller then runs the
 * entry's converter on a value of that same type. The toModuleArray overloads and toModuleMatrix4d
 * do the copying for vectors and matrices.
 */
#include "scene/usd/USDTypeInfo.h"

#include "core/log/Log.h"
#include "module/TypeMeta.h"

#include <vector>

namespace Zelk::SceneGraph {

namespace {

const Zelk::Core::Log::ChannelLogger typeInfoLog("SceneGraph");

using Zelk::Module::Type;
using Zelk::Module::Value;

// N is given by the caller and must match the vector's dimension, since v[i] is read for each
// index below it. The element type comes from the vector itself.
template<class V, std::size_t N>
auto copyComponents(const V& v)
{
    std::array<typename V::ScalarType, N> a{};
    for (std::size_t i = 0; i < N; ++i)
        a[i] = v[i];
    return a;
}

// Registers the USD type T whose values become module payloads M through convert, and its
// array form as an unsized list of the element type.
template<class T, class M>
void registerType(USDTypeInfoMap& registry, const Type& moduleType, M (*convert)(const T&))
{
    // The converter reads the value as T, so it must only be given values that hold T. The
    // payload's type is rebuilt from the kind alone, which suits plain kinds but would lose the
    // meta of a custom one; asset paths are therefore registered separately.
    registry[std::type_index(typeid(T))] = USDTypeInfo{moduleType, [moduleType, convert](const VtValue& value) {
        return Value(std::make_unique<Value::DataT<M>>(Type(moduleType.kind), convert(value.Get<T>())));
    }};
    // An array type that TfType does not know gets no entry, while the element type keeps its own.
    if (TfType::Find<VtArray<T>>().IsUnknown())
        return;
    const Type listType = Type::makeList(moduleType, 0);
    registry[std::type_index(typeid(VtArray<T>))] = USDTypeInfo{listType, [listType, convert](const VtValue& value) {
        Value list = Value::makeDefault(listType);
        // Relies on a default value of the list type holding a std::vector<M>, so M must be the
        // C++ type that belongs to the module kind. An array of two GfVec3f becomes two
        // std::array<float, 3>.
        auto* elements = list.getPtr<std::vector<M>>();
        for (const T& element : value.Get<VtArray<T>>())
            elements->push_back(convert(element));
        return list;
    }};
}

// Serves the types that are the same on both sides, since registerType needs a conversion function
// for every type.
template<class T>
T identity(const T& value)
{
    return value;
}

Zelk::Module::AssetPath toModuleAssetPath(const SdfAssetPath& path)
{
    return Zelk::Module::AssetPath{path.GetAssetPath(), path.GetResolvedPath()};
}

USDTypeInfoMap buildRegistry()
{
    USDTypeInfoMap registry;
    // Reserves more room than the entries below take, so filling the map causes no rehash.
    registry.reserve(100);
    // Gives the unknown type an entry of its own, so looking it up yields an empty value and no
    // warning.
    registry[std::type_index(TfType::GetUnknownType().GetTypeid())] = USDTypeInfo{Type(), toEmptyModuleValue};
    // Set after the unknown type: if both had the same type index, this entry would replace that
    // one.
    registry[std::type_index(typeid(void))] = USDTypeInfo{Type(Zelk::Module::KindVoid), toEmptyModuleValue};
    using namespace Zelk::Module;
    registerType<bool, bool>(registry, Type(KindBool), identity<bool>);
    registerType<int, int>(registry, Type(KindInt), identity<int>);
    // toModuleArray is overloaded; the two template arguments fix the function pointer type and so
    // choose the overload.
    registerType<GfVec2i, std::array<int, 2>>(registry, Type(KindInt2), toModuleArray);
    registerType<GfVec3i, std::array<int, 3>>(registry, Type(KindInt3), toModuleArray);
    registerType<GfVec4i, std::array<int, 4>>(registry, Type(KindInt4), toModuleArray);
    registerType<unsigned int, unsigned int>(registry, Type(KindUInt), identity<unsigned int>);
    registerType<float, float>(registry, Type(KindFloat), identity<float>);
    registerType<GfVec2f, std::array<float, 2>>(registry, Type(KindFloat2), toModuleArray);
    registerType<GfVec3f, std::array<float, 3>>(registry, Type(KindFloat3), toModuleArray);
    registerType<GfVec4f, std::array<float, 4>>(registry, Type(KindFloat4), toModuleArray);
    registerType<double, double>(registry, Type(KindDouble), identity<double>);
    registerType<GfVec2d, std::array<double, 2>>(registry, Type(KindDouble2), toModuleArray);
    registerType<GfVec3d, std::array<double, 3>>(registry, Type(KindDouble3), toModuleArray);
    registerType<GfVec4d, std::array<double, 4>>(registry, Type(KindDouble4), toModuleArray);
    registerType<GfMatrix4d, Matrix4d>(registry, Type(KindMatrix4d), toModuleMatrix4d);
    registerType<std::string, std::string>(registry, Type(KindString), identity<std::string>);
    // Asset paths: a custom kind whose values keep both paths; no array form.
    registry[std::type_index(typeid(SdfAssetPath))] =
        USDTypeInfo{makeAssetPathModuleType(), [](const VtValue& value) {
                     // Passes the full asset path type, including its meta, and not just the kind.
                     return Value(std::make_unique<Value::DataT<AssetPath>>(
                         makeAssetPathModuleType(), toModuleAssetPath(value.Get<SdfAssetPath>())));
                 }};
    return registry;
}

} // namespace

const USDTypeInfoMap& getUSDTypeInfoMap()
{
    // A function-local static is initialised once even when threads race. As the map does not
    // change later, the entry pointers handed out by findUSDTypeInfo stay valid until static
    // destruction.
    static const USDTypeInfoMap registry = buildRegistry();
    return registry;
}

const USDTypeInfoMap::value_type* findUSDTypeInfo(const TfType& type)
{
    const USDTypeInfoMap& registry = getUSDTypeInfoMap();
    auto it = registry.find(std::type_index(type.GetTypeid()));
    if (it != registry.end())
        return &*it;
    // Each failed lookup logs again, and the caller must check for null before using the entry.
    typeInfoLog.warning("Do Not recognize Type: " +
                        QString::fromStdString(TfType::GetCanonicalTypeName(type.GetTypeid())));
    return nullptr;
}

Zelk::Module::Type makeAssetPathModuleType()
{
    // Makes a new meta object per call; the registry calls this once for the entry's type and
    // again for each converted value.
    return Type(Zelk::Module::KindCustom, Zelk::Module::ModifierNone,
                std::make_shared<Type::TypeMetaCustom<Zelk::Module::AssetPath>>(std::string()));
}

std::array<int, 2> toModuleArray(const GfVec2i& v) { return copyComponents<GfVec2i, 2>(v); }
std::array<int, 3> toModuleArray(const GfVec3i& v) { return copyComponents<GfVec3i, 3>(v); }
std::array<int, 4> toModuleArray(const GfVec4i& v) { return copyComponents<GfVec4i, 4>(v); }
std::array<float, 2> toModuleArray(const GfVec2f& v) { return copyComponents<GfVec2f, 2>(v); }
std::array<float, 3> toModuleArray(const GfVec3f& v) { return copyComponents<GfVec3f, 3>(v); }
std::array<float, 4> toModuleArray(const GfVec4f& v) { return copyComponents<GfVec4f, 4>(v); }
std::array<double, 2> toModuleArray(const GfVec2d& v) { return copyComponents<GfVec2d, 2>(v); }
std::array<double, 3> toModuleArray(const GfVec3d& v) { return copyComponents<GfVec3d, 3>(v); }
std::array<double, 4> toModuleArray(const GfVec4d& v) { return copyComponents<GfVec4d, 4>(v); }

Zelk::Module::Matrix4d toModuleMatrix4d(const GfMatrix4d& m)
{
    Zelk::Module::Matrix4d result;
    // Copies the elements flat in storage order, rows first as GfMatrix4d keeps them, so elements
    // 12 to 14 hold the translation.
    for (std::size_t i = 0; i < 16; ++i)
        result.m[i] = m.GetArray()[i];
    return result;
}

// Ignores its argument, which is there only to fit the converter signature of the map.
Zelk::Module::Value toEmptyModuleValue(const VtValue&)
{
    return {};
}

} // namespace Zelk::SceneGraph
