/*
 * Builds constant parameters and copies of constants from a run-time type code. The code is turned
 * into a C++ type by calling a generic lambda with a zero of that type, whose decltype then picks
 * the constant class. Defaults use the creation correspondence and copies the other one.
 */
#include "package/content/values/ConstantValueMaking.h"

#include "package/content/descriptions/DescDefaultValue.h"

namespace Zelk::QLMData {

Content::Parameter* makeParameter(Data::BaseObject* value, const Desc::DescParameter& description)
{
    auto* parameter = new Content::Parameter;
    parameter->name.setValueWithoutHistory(description.identifier);
    parameter->paramValue.setValueWithoutHistory(value);
    return parameter;
}

void addDefaultConstantParameter(ParameterListBase& list, const Desc::DescParameter& description)
{
    visitConstantType(description.type, [&](auto zero) {
        using T = decltype(zero);
        const T value = Desc::DescParameter::getDefaultValue<T>(true, description);
        Content::Parameter* parameter = makeParameter(makeConstantValue(value), description);
        parameter->relativeTo.setValueWithoutHistory(1);
        list.pushBackWithoutHistory(parameter);
    });
}

Data::BaseObject* cloneConstantValue(unsigned int code, const Data::BaseObject* value)
{
    // INTEGER1 therefore copies a ConstantValueInt32 and gives null for a ConstantValueInt1, while
    // code 258 copies a ConstantValueFloat1.
    return visitValueType<Data::BaseObject*>(code, [&](auto zero) -> Data::BaseObject* {
        return copyConstantValueAs<ConstantClass<decltype(zero)>>(value);
    });
}

Data::BaseObject* cloneConstantValue(const Data::BaseObject* value, unsigned int code)
{
    return cloneConstantValue(code, value);
}

} // namespace Zelk::QLMData
