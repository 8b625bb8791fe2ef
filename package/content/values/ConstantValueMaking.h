#pragma once

// Making constant values, function data and constant parameters for objects that are not
// yet in the data tree (no history, no messages), and copying constants under the type
// code of their description.

#include "package/content/values/ConstantValueTypes.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/values/Parameter.h"

#include <string>

namespace Zelk::QLMData {

namespace Desc {
struct DescParameter;
}

using ParameterListBase = Data::ContainerList<Content::Parameter>;

// A new constant of T's class holding value; the caller owns it.
template <class T>
ConstantClass<T>* makeConstantValue(const T& value)
{
    auto* constant = new ConstantClass<T>;
    constant->setValueWithoutHistory(value);
    return constant;
}

// A new function datum named name whose constant holds value.
template <class T>
Content::FuncData* makeFuncData(const std::string& name, const T& value)
{
    auto* data = new Content::FuncData;
    data->name.setValueWithoutHistory(name);
    data->constantValue.setValueWithoutHistory(makeConstantValue(value));
    return data;
}

// A new parameter named after the description, holding value (which it takes over);
// relativeTo keeps its default.
Content::Parameter* makeParameter(Data::BaseObject* value, const Desc::DescParameter& description);

// Appends, without history, the parameter of the description holding value.
template <class T>
Content::Parameter* addConstantParameter(ParameterListBase& list, const Desc::DescParameter& description, const T& value)
{
    Content::Parameter* parameter = makeParameter(makeConstantValue(value), description);
    list.pushBackWithoutHistory(parameter);
    return parameter;
}

// Appends, without history, a parameter holding the description's default with its flags
// applied and relativeTo 1; nothing for a code outside the creation correspondence.
// boost::bad_any_cast from the stored default reaches the caller before anything is made.
void addDefaultConstantParameter(ParameterListBase& list, const Desc::DescParameter& description);

// A new C holding a copy of value's value when value is a C; null otherwise.
template <class C>
C* copyConstantValueAs(const Data::BaseObject* value)
{
    const auto* typed = dynamic_cast<const C*>(value);
    if (!typed)
        return nullptr;
    auto* copy = new C;
    copy->setValueWithoutHistory(typed->value());
    return copy;
}

// A copy of value when it is of the class that the copy correspondence gives code; null
// for any other class, a null value or a code outside the correspondence.
Data::BaseObject* cloneConstantValue(unsigned int code, const Data::BaseObject* value);
Data::BaseObject* cloneConstantValue(const Data::BaseObject* value, unsigned int code);

} // namespace Zelk::QLMData
