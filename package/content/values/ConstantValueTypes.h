#pragma once

// The value types of the constant-value classes and the two ways in which a type code
// selects one: the creation correspondence (new constants for a description or a typed
// value) and the copy correspondence (existing constants copied or edited under the code
// of their description). They differ for INTEGER1 and for composite codes.

#include "package/content/values/ConstantValues.h"
#include "package/content/descriptions/DescType.h"

#include <string>

namespace Zelk::QLMData {

// The constant-value class holding a value of type T.
template <class T>
struct ConstantClassOf;

#define QLM_CONSTANT_CLASS_OF(Class, ...)                                                                              \
    template <>                                                                                                        \
    struct ConstantClassOf<__VA_ARGS__>                                                                                \
    {                                                                                                                  \
        using type = Content::Class;                                                                                   \
    };

QLM_CONSTANT_CLASS_OF(ConstantValueBool, bool)
QLM_CONSTANT_CLASS_OF(ConstantValueInt32, unsigned int)
QLM_CONSTANT_CLASS_OF(ConstantValueFloat, float)
QLM_CONSTANT_CLASS_OF(ConstantValueString, std::string)
QLM_CONSTANT_CLASS_OF(ConstantValueInt1, Data::Vec<int, 1>)
QLM_CONSTANT_CLASS_OF(ConstantValueInt2, Data::Vec<int, 2>)
QLM_CONSTANT_CLASS_OF(ConstantValueInt3, Data::Vec<int, 3>)
QLM_CONSTANT_CLASS_OF(ConstantValueInt4, Data::Vec<int, 4>)
QLM_CONSTANT_CLASS_OF(ConstantValueFloat1, Data::Vec<float, 1>)
QLM_CONSTANT_CLASS_OF(ConstantValueFloat2, Data::Vec<float, 2>)
QLM_CONSTANT_CLASS_OF(ConstantValueFloat3, Data::Vec<float, 3>)
QLM_CONSTANT_CLASS_OF(ConstantValueFloat4, Data::Vec<float, 4>)

#undef QLM_CONSTANT_CLASS_OF

template <class T>
using ConstantClass = typename ConstantClassOf<T>::type;

// Whether constant is a C holding value; vectors compare component by component, so a NaN
// component never equals and -0.0 equals 0.0.
template <class C>
bool holdsValue(const Data::BaseObject* constant, const typename C::ValueType& value)
{
    const auto* typed = dynamic_cast<const C*>(constant);
    return typed && typed->value() == value;
}

// Creation correspondence: calls visitor once with a zero value of the type of code's
// class and returns its result as R; a code without a class calls nothing and gives R().
template <class R = void, class Visitor>
R visitConstantType(unsigned int code, Visitor&& visitor)
{
    using namespace Desc::Type;
    switch (code) {
    case BOOLEAN:
        return static_cast<R>(visitor(bool{}));
    case INTEGER1:
        return static_cast<R>(visitor(Data::Vec<int, 1>{}));
    case INTEGER2:
        return static_cast<R>(visitor(Data::Vec<int, 2>{}));
    case INTEGER3:
        return static_cast<R>(visitor(Data::Vec<int, 3>{}));
    case INTEGER4:
        return static_cast<R>(visitor(Data::Vec<int, 4>{}));
    case FLOAT1:
        return static_cast<R>(visitor(Data::Vec<float, 1>{}));
    case FLOAT2:
        return static_cast<R>(visitor(Data::Vec<float, 2>{}));
    case FLOAT3:
        return static_cast<R>(visitor(Data::Vec<float, 3>{}));
    case FLOAT4:
        return static_cast<R>(visitor(Data::Vec<float, 4>{}));
    case STRING:
    case PATH:
        return static_cast<R>(visitor(std::string{}));
    default:
        return R();
    }
}

// Copy correspondence: INTEGER1 is an unsigned int; the composite codes 258 and 4084 fold
// to FLOAT1, 2049, 2304 and 2307 to FLOAT4; every other code as in the creation one.
template <class R = void, class Visitor>
R visitValueType(unsigned int code, Visitor&& visitor)
{
    switch (code) {
    case Desc::Type::INTEGER1:
        return static_cast<R>(visitor(0u));
    case 258:
    case 4084:
        return static_cast<R>(visitor(Data::Vec<float, 1>{}));
    case 2049:
    case 2304:
    case 2307:
        return static_cast<R>(visitor(Data::Vec<float, 4>{}));
    default:
        return visitConstantType<R>(code, std::forward<Visitor>(visitor));
    }
}

} // namespace Zelk::QLMData
