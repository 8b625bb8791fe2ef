/*
 * Builds a property with its defaults and guards later changes of the default by a type check.
 * Both constructors end up in the first one, which fills what the caller left out.
 */
#include "module/PropertyDesc.h"

namespace Zelk::Module {

namespace {

Value cloneOf(const Value::Data* payload) { return payload ? Value(payload->clone()) : Value(); }

} // namespace

PropertyDesc::PropertyDesc(std::string name_, Type type_, std::unique_ptr<Value::Data> defaultPayload)
    : name(std::move(name_)), type(std::move(type_)), defaultValue(std::move(defaultPayload))
{
    // None and custom kinds keep an empty default when no payload is given.
    if (defaultValue.isEmpty() && type.kind != KindNone && type.kind != KindCustom)
        defaultValue = Value::makeDefault(type);
    const Type element = type.getListElementType();
    if (element.kind != KindNone)
        elementDefaultValue = Value(Value::Data::create(element));
}

PropertyDesc::PropertyDesc(std::string name_, std::vector<Type> acceptedTypes_)
    : PropertyDesc(std::move(name_), acceptedTypes_.empty() ? Type(KindVoid) : acceptedTypes_.front())
{
    // The delegated constructor has already copied the first type, so moving the list is fine now.
    acceptedTypes.assign(std::move(acceptedTypes_));
}

PropertyDesc::~PropertyDesc() = default;

bool PropertyDesc::isCompatibleValue(const Value::Data* payload) const
{
    const Type valueType = payload ? payload->type : Type();
    if (valueType.kind != type.kind)
        return false;
    const std::uint64_t size = type.getListSize();
    // A list property of size 0 takes lists of any length; one of size 4 takes just length 4.
    // Element types are not compared.
    return type.kind != KindList || size == 0 || valueType.getListSize() == size;
}

void PropertyDesc::setDefaultValue(const Value::Data* payload)
{
    // Null or incompatible payloads leave the old default in place, whereas a null element default
    // clears it.
    if (payload && isCompatibleValue(payload))
        defaultValue = cloneOf(payload);
}

void PropertyDesc::setElementDefaultValue(const Value::Data* payload) { elementDefaultValue = cloneOf(payload); }

std::string PropertyDesc::getUsageOrName() const
{
    std::string usage = getUsage(annotations.entries);
    return usage.empty() ? name : usage;
}

} // namespace Zelk::Module
