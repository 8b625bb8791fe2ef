#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mi::neuraylib {
class ICall_base;
class IDefinition_base;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class AnnotationsController;
class Data;
class DataFactory;
class Type;

struct Parameter
{
    std::string name;
    std::shared_ptr<Type> type;
    std::shared_ptr<AnnotationsController> annotations;
};
using ParameterTable = std::vector<std::shared_ptr<Parameter>>;

// The parameters of a definition, call or instance with their defaults and current values,
// read once from the runtime. A definition's current values are its defaults.
class ParametersController
{
public:
    ParametersController(const DataFactory& factory, const mi::neuraylib::IDefinition_base* definition);
    // The call's arguments; the defaults and annotations come from its definition.
    ParametersController(const DataFactory& factory, const mi::neuraylib::ICall_base* call,
                         const mi::neuraylib::IDefinition_base* definition);

    const ParameterTable& getParameterTable() const { return table; }
    // Both write out only on success.
    bool getParameterValue(const std::string& name, std::shared_ptr<Data>& out) const;
    bool getDefaultValue(const std::string& name, std::shared_ptr<Data>& out) const;

private:
    void readDefinition(const DataFactory& factory, const mi::neuraylib::IDefinition_base* definition);
    static bool lookup(const std::vector<std::shared_ptr<Data>>& values, std::size_t index, std::shared_ptr<Data>& out);
    std::size_t indexOf(const std::string& name) const;

    ParameterTable table;
    std::vector<std::shared_ptr<Data>> defaults;
    std::vector<std::shared_ptr<Data>> values;
};

} // namespace Zelk::IRay
