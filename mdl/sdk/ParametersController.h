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
class Context;
class Data;
class DataFactory;
class Texture;
class Type;

struct Parameter
{
    std::string name;
    std::shared_ptr<Type> type;
    std::shared_ptr<AnnotationsController> annotations;

    bool isTexture() const;
    bool isUniform() const;
    // Texture parameters take a texture; other varying ones need a sampling function for
    // their type.
    bool canAttachTexture(Context* context) const;

    // The first usage or sampler-usage text of the parameter's annotations; empty without.
    std::string getUsage() const;
    // Gamma code of the parameter's gamma annotation: 0 default, 1 sRGB, 2 linear, 3 unspecified.
    int getGammaType() const;

    // The texture attached through the material instance; empty when none.
    std::shared_ptr<Texture> texture;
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
    // Empty when there is no parameter of the name.
    std::shared_ptr<Parameter> getParameterByName(const std::string& name) const;
    // -1 when there is no parameter of the name.
    int getParameterIndex(const std::string& name) const;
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
