#include "module/Value.h"

#include "module/CompoundValues.h"
#include "module/PluginDesc.h"
#include "module/TypeMeta.h"

#include <new>
#include <stdexcept>

namespace Zelk::Module {

// ---- Value ---------------------------------------------------------------------------

Value::Value(const Value& other) : m_data(other.m_data ? other.m_data->clone() : nullptr) {}

Value& Value::operator=(const Value& other)
{
    if (this != &other)
        m_data = other.m_data ? other.m_data->clone() : nullptr;
    return *this;
}

Value::~Value() = default;

Value::Value(std::unique_ptr<Data> data) : m_data(std::move(data)) {}

Value::Value(std::shared_ptr<Plugin> plugin)
{
    Type type = (plugin && plugin->getDesc()) ? Type::fromPluginDesc(plugin->getDesc()) : Type();
    if (plugin && !plugin->getDesc())
        type = Type(KindPlugin);
    m_data = std::make_unique<DataT<std::shared_ptr<Plugin>>>(std::move(type), std::move(plugin));
}

Value::Value(Enum value)
{
    Type type = Type::fromEnumDesc(value.desc);
    m_data = std::make_unique<DataT<Enum>>(std::move(type), std::move(value));
}

Value::Value(Struct value)
{
    Type type = Type::fromStructDesc(value.desc);
    m_data = std::make_unique<DataT<Struct>>(std::move(type), std::move(value));
}

Value::Value(Matrix value)
{
    Type type = Type::fromMatrixDesc(value.desc);
    m_data = std::make_unique<DataT<Matrix>>(std::move(type), std::move(value));
}

Type Value::getType() const { return m_data ? m_data->type : Type(); }

Value Value::makeDefault(const Type& type) { return Value(Data::create(type)); }

bool Value::operator==(const Value& other) const
{
    if (!m_data || !other.m_data)
        return !m_data && !other.m_data;
    return m_data->equals(*other.m_data);
}

std::string Value::customToString() const
{
    if (!m_data || !m_data->getValuePointer() || !m_data->type.meta)
        return {};
    return m_data->type.meta->valueToString(m_data->getValuePointer());
}

bool Value::customFromString(const std::string& text)
{
    if (!m_data || !m_data->getValuePointer() || !m_data->type.meta)
        return false;
    return m_data->type.meta->valueFromString(const_cast<void*>(m_data->getValuePointer()), text);
}

bool Value::setEnumIntValue(int value)
{
    Enum* e = getPtr<Enum>();
    return e && e->setIntValue(value);
}

bool Value::setStructMemberValue(const std::string& path, const Value& value)
{
    Struct* s = getPtr<Struct>();
    return s && s->setMemberValue(path, value);
}

// ---- Data ----------------------------------------------------------------------------

Value::Data::~Data() = default;

std::unique_ptr<Value::Data> Value::DataVoid::clone() const { return std::make_unique<DataVoid>(); }

bool Value::DataVoid::equals(const Data& other) const { return other.type.kind == KindVoid; }

template<class T>
Value::DataT<T>::DataT(T value_) : Data(Type(fixedKindOf<T>())), value(std::move(value_))
{
}

template<class T>
Value::DataT<T>::DataT(Type type_, T value_) : Data(std::move(type_)), value(std::move(value_))
{
}

template<class T>
std::unique_ptr<Value::Data> Value::DataT<T>::clone() const
{
    // Copying T clones matrix elements and list-of-value elements and shares struct members.
    return std::make_unique<DataT<T>>(type, value);
}

template<class T>
bool Value::DataT<T>::equals(const Data& other) const
{
    if (other.type.kind != type.kind || other.type.modifier != type.modifier || !metasEqual(type.meta, other.type.meta))
        return false;
    const auto* o = dynamic_cast<const DataT<T>*>(&other);
    return o && value == o->value;
}

template<class E>
std::unique_ptr<Value::Data> Value::makeListData(const Type& listType, const E& element)
{
    using Elements = std::conditional_t<std::is_same_v<E, bool>, std::vector<bool>, std::vector<E>>;
    return std::make_unique<DataT<Elements>>(listType, Elements(listType.getListSize(), element));
}

template<class E>
std::unique_ptr<Value::Data> makeListData(const std::vector<E>& elements, const Type& listType)
{
    return std::make_unique<Value::DataT<std::vector<E>>>(listType, elements);
}

#define VORNIK_MODULE_INSTANTIATE(T)                                                           \
    template class Value::DataT<T>;                                                            \
    template class Value::DataT<std::vector<T>>;                                               \
    template std::unique_ptr<Value::Data> makeListData<T>(const std::vector<T>&, const Type&);
#define VORNIK_MODULE_INSTANTIATE_FILLED(T)                                                    \
    template std::unique_ptr<Value::Data> Value::makeListData<T>(const Type&, const T&);

template class Value::DataT<bool>;
template class Value::DataT<std::vector<bool>>;
template class Value::DataT<std::vector<Value>>;
template std::unique_ptr<Value::Data> makeListData<bool>(const std::vector<bool>&, const Type&);
template std::unique_ptr<Value::Data> makeListData<Value>(const std::vector<Value>&, const Type&);
template std::unique_ptr<Value::Data> Value::makeListData<bool>(const Type&, const bool&);
template std::unique_ptr<Value::Data> Value::makeListData<Value>(const Type&, const Value&);
VORNIK_MODULE_SIMPLE_TYPES(VORNIK_MODULE_INSTANTIATE)
VORNIK_MODULE_SIMPLE_TYPES(VORNIK_MODULE_INSTANTIATE_FILLED)
VORNIK_MODULE_COMPOUND_TYPES(VORNIK_MODULE_INSTANTIATE)

// ---- Default payloads ----------------------------------------------------------------

namespace {

// Calls f with a value-initialised element of the value type of a kind from 2 to 30.
template<class F>
auto withDefaultElement(std::int32_t kind, F&& f) -> decltype(f(false))
{
    using namespace ValueTypes;
    switch (kind) {
    case KindBool: return f(false);
    case KindBool2: return f(Bool2{});
    case KindBool3: return f(Bool3{});
    case KindBool4: return f(Bool4{});
    case KindInt: return f(int{});
    case KindInt2: return f(Int2{});
    case KindInt3: return f(Int3{});
    case KindInt4: return f(Int4{});
    case KindUInt: return f(UInt{});
    case KindUInt2: return f(UInt2{});
    case KindUInt3: return f(UInt3{});
    case KindUInt4: return f(UInt4{});
    case KindFloat: return f(float{});
    case KindFloat2: return f(Float2{});
    case KindFloat3: return f(Float3{});
    case KindFloat4: return f(Float4{});
    case KindDouble: return f(double{});
    case KindDouble2: return f(Double2{});
    case KindDouble3: return f(Double3{});
    case KindDouble4: return f(Double4{});
    case KindColorRGB: return f(ColorRGB{});
    case KindColorRGBA: return f(ColorRGBA{});
    case KindSpotColor: return f(SpotColor{});
    case KindMatrix3f: return f(Matrix3f{});
    case KindMatrix4f: return f(Matrix4f{});
    case KindMatrix4d: return f(Matrix4d{});
    case KindTransform: return f(Transform{});
    case KindString: return f(String{});
    case KindPlugin: return f(PluginPtr{});
    default: return nullptr;
    }
}

std::unique_ptr<Value::Data> createListData(const Type& listType)
{
    const Type element = listType.getListElementType();
    if (element.kind == KindNone)
        return Value::makeListData(listType, Value());
    if (element.kind == KindCustom)
        return element.meta ? element.meta->createListData(listType) : nullptr;
    return withDefaultElement(element.kind, [&](const auto& e) { return Value::makeListData(listType, e); });
}

} // namespace

namespace {

std::unique_ptr<Value::Data> createDefault(Type type)
{
    using Data = Value::Data;
    using DataVoid = Value::DataVoid;
        switch (type.kind) {
    case KindVoid:
        return std::make_unique<DataVoid>();
    case KindList:
        return createListData(type);
    case KindEnum: {
        auto desc = type.getEnumDesc();
        return std::make_unique<Value::DataT<Enum>>(std::move(type), Enum(std::move(desc)));
    }
    case KindStruct: {
        auto desc = type.getStructDesc();
        return std::make_unique<Value::DataT<Struct>>(std::move(type), Struct(std::move(desc)));
    }
    case KindMatrix: {
        // Without a description the matrix has no elements.
        auto desc = type.getMatrixDesc();
        return std::make_unique<Value::DataT<Matrix>>(std::move(type), desc ? Matrix(std::move(desc)) : Matrix());
    }
    case KindCustom:
        return type.meta ? type.meta->createData(type) : nullptr;
    default:
        return withDefaultElement(type.kind, [&](auto e) -> std::unique_ptr<Data> {
            return std::make_unique<Value::DataT<decltype(e)>>(type, std::move(e));
        });
    }
}

} // namespace

std::unique_ptr<Value::Data> Value::Data::create(Type type)
{
    try {
        return createDefault(std::move(type));
    } catch (const std::length_error&) {
        // Sizes read from outside text may exceed what a vector can hold.
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<Value::Data> Value::Data::createCustomFromString(const Type& type, const std::string& text)
{
    if (!type.meta)
        return nullptr;
    std::unique_ptr<Data> data = type.meta->createData(type);
    if (!data || !data->getValuePointer() ||
        !type.meta->valueFromString(const_cast<void*>(data->getValuePointer()), text))
        return nullptr;
    return data;
}

} // namespace Zelk::Module
