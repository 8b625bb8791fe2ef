#pragma once
// A typed module value: one owning pointer to a polymorphic payload.

#include "module/Type.h"
#include "module/ValueRecords.h"

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Zelk::Module {

class Enum;
class Struct;
class Matrix;
class Plugin;

// The kind that a value type stands for on its own (kinds 2 to 29); KindNone for the
// value types whose kind comes from a description or from the caller.
template<class T>
constexpr std::int32_t fixedKindOf()
{
    using A2b = std::array<bool, 2>; using A3b = std::array<bool, 3>; using A4b = std::array<bool, 4>;
    using A2i = std::array<int, 2>; using A3i = std::array<int, 3>; using A4i = std::array<int, 4>;
    using A2u = std::array<unsigned, 2>; using A3u = std::array<unsigned, 3>; using A4u = std::array<unsigned, 4>;
    using A2f = std::array<float, 2>; using A3f = std::array<float, 3>; using A4f = std::array<float, 4>;
    using A2d = std::array<double, 2>; using A3d = std::array<double, 3>; using A4d = std::array<double, 4>;
    if constexpr (std::is_same_v<T, bool>) return KindBool;
    else if constexpr (std::is_same_v<T, A2b>) return KindBool2;
    else if constexpr (std::is_same_v<T, A3b>) return KindBool3;
    else if constexpr (std::is_same_v<T, A4b>) return KindBool4;
    else if constexpr (std::is_same_v<T, int>) return KindInt;
    else if constexpr (std::is_same_v<T, A2i>) return KindInt2;
    else if constexpr (std::is_same_v<T, A3i>) return KindInt3;
    else if constexpr (std::is_same_v<T, A4i>) return KindInt4;
    else if constexpr (std::is_same_v<T, unsigned>) return KindUInt;
    else if constexpr (std::is_same_v<T, A2u>) return KindUInt2;
    else if constexpr (std::is_same_v<T, A3u>) return KindUInt3;
    else if constexpr (std::is_same_v<T, A4u>) return KindUInt4;
    else if constexpr (std::is_same_v<T, float>) return KindFloat;
    else if constexpr (std::is_same_v<T, A2f>) return KindFloat2;
    else if constexpr (std::is_same_v<T, A3f>) return KindFloat3;
    else if constexpr (std::is_same_v<T, A4f>) return KindFloat4;
    else if constexpr (std::is_same_v<T, double>) return KindDouble;
    else if constexpr (std::is_same_v<T, A2d>) return KindDouble2;
    else if constexpr (std::is_same_v<T, A3d>) return KindDouble3;
    else if constexpr (std::is_same_v<T, A4d>) return KindDouble4;
    else if constexpr (std::is_same_v<T, ColorRGB>) return KindColorRGB;
    else if constexpr (std::is_same_v<T, ColorRGBA>) return KindColorRGBA;
    else if constexpr (std::is_same_v<T, SpotColor>) return KindSpotColor;
    else if constexpr (std::is_same_v<T, Matrix3f>) return KindMatrix3f;
    else if constexpr (std::is_same_v<T, Matrix4f>) return KindMatrix4f;
    else if constexpr (std::is_same_v<T, Matrix4d>) return KindMatrix4d;
    else if constexpr (std::is_same_v<T, Transform>) return KindTransform;
    else if constexpr (std::is_same_v<T, std::string>) return KindString;
    else return KindNone;
}

template<class T>
concept FixedKindValue = fixedKindOf<T>() != KindNone;

// A typed module value: one owning pointer to a polymorphic payload. Copying clones the
// payload, so payloads are never shared; metas and descriptions are.
class Value {
public:
    class Data;
    class DataVoid;
    template<class T> class DataT;

    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept = default;
    ~Value();

    explicit Value(std::unique_ptr<Data> data);
    template<FixedKindValue T>
    explicit Value(T value);
    explicit Value(std::shared_ptr<Plugin> plugin);
    explicit Value(Enum value);
    explicit Value(Struct value);
    explicit Value(Matrix value);

    static Value makeDefault(const Type& type);
    // A list payload of the list type's length, every element a copy of the given one.
    template<class E>
    static std::unique_ptr<Data> makeListData(const Type& listType, const E& element);
    static Value fromString(const std::string& text, const Type& type, bool* ok = nullptr);

    // Numeric limits of the numeric kinds (6 to 21); empty for every other kind.
    static Value makeLowest(const Type& type);
    static Value makeHighest(const Type& type);
    static Value makeDefaultSoftMin(const Type& type);
    static Value makeDefaultSoftMax(const Type& type);
    static Value makeLimitsMin(const Type& type);
    static Value getLowest(const Type& type) { return makeLowest(type); }
    static Value getHighest(const Type& type) { return makeHighest(type); }

    bool isEmpty() const { return !m_data; }
    Type getType() const;
    const Data* data() const { return m_data.get(); }
    Data* data() { return m_data.get(); }

    template<class T> const T* getPtr() const;
    template<class T> T* getPtr();
    // The stored value when the payload is a DataT<T>; else a value-initialised T.
    template<class T> T get(bool* ok = nullptr) const
    {
        const T* p = getPtr<T>();
        if (ok)
            *ok = p != nullptr;
        return p ? *p : T{};
    }

    std::string toTypedString(bool* ok = nullptr, bool quoteStrings = true) const;
    std::string customToString() const;
    bool customFromString(const std::string& text);

    bool setEnumIntValue(int value);
    bool setStructMemberValue(const std::string& path, const Value& value);

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }
    bool operator<(const Value& other) const;
    bool operator<=(const Value& other) const;
    bool operator>(const Value& other) const;
    bool operator>=(const Value& other) const;

private:
    std::unique_ptr<Data> m_data;
};

class Value::Data {
public:
    explicit Data(Type type_) : type(std::move(type_)) {}
    virtual ~Data();
    virtual std::unique_ptr<Data> clone() const = 0;
    virtual bool equals(const Data& other) const = 0;
    virtual const void* getValuePointer() const { return nullptr; }

    // The default payload of a type, or nothing for a type that has none.
    static std::unique_ptr<Data> create(Type type);
    static std::unique_ptr<Data> createCustomFromString(const Type& type, const std::string& text);

    Type type;

protected:
    Data(const Data&) = default;
};

class Value::DataVoid final : public Data {
public:
    DataVoid() : Data(Type(KindVoid)) {}
    std::unique_ptr<Data> clone() const override;
    bool equals(const Data& other) const override;
};

template<class T>
class Value::DataT final : public Data {
public:
    explicit DataT(T value_);
    DataT(Type type_, T value_);
    std::unique_ptr<Data> clone() const override;
    bool equals(const Data& other) const override;
    const void* getValuePointer() const override { return &value; }

    T value;
};

// The list payload of a list type holding a copy of the elements.
template<class E>
std::unique_ptr<Value::Data> makeListData(const std::vector<E>& elements, const Type& listType);

// A payload of the value's own kind, modifier 0 and no meta.
template<class T>
std::unique_ptr<Value::Data> makeDataT(T value)
{
    return std::make_unique<Value::DataT<T>>(std::move(value));
}

template<FixedKindValue T>
Value::Value(T value) : m_data(makeDataT<T>(std::move(value))) {}

template<class T>
const T* Value::getPtr() const
{
    auto* d = dynamic_cast<const DataT<T>*>(m_data.get());
    return d ? &d->value : nullptr;
}

template<class T>
T* Value::getPtr()
{
    auto* d = dynamic_cast<DataT<T>*>(m_data.get());
    return d ? &d->value : nullptr;
}

} // namespace Zelk::Module

#include "module/ValueDataInstances.h"
