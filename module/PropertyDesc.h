#pragma once
// One input or output of a plug-in description: name, accepted types and default.

#include "module/Annotations.h"
#include "module/TypeList.h"
#include "module/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace Zelk::Module {

class WidgetDesc;

// One input or output of a plug-in description.
class PropertyDesc {
public:
    PropertyDesc(std::string name_, Type type_, std::unique_ptr<Value::Data> defaultPayload = nullptr);
    // The first accepted type is the property's own; void for an empty list.
    PropertyDesc(std::string name_, std::vector<Type> acceptedTypes_);
    virtual ~PropertyDesc();

    bool isCompatibleValue(const Value::Data* payload) const;
    void setDefaultValue(const Value::Data* payload);
    void setElementDefaultValue(const Value::Data* payload);
    std::string getUsageOrName() const;
    void setWidgetDesc(std::shared_ptr<const WidgetDesc> desc) { widgetDesc = std::move(desc); }

    std::string name;
    Type type;
    Value defaultValue;
    Value elementDefaultValue;
    Annotations annotations;
    TypeList acceptedTypes;
    std::shared_ptr<const WidgetDesc> widgetDesc;
};

} // namespace Zelk::Module
