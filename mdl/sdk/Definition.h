#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace mi::neuraylib {
class IFunction_definition;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class AnnotationsController;
class Context;
class MDLModule;
class ParametersController;
struct OverloadFilter;
class Type;

// The types of the values a caller wants to pass, by parameter name.
using ArgumentTypes = std::unordered_map<std::string, std::shared_ptr<Type>>;

// A function or material definition of the runtime's database, by its database name. Made by
// its module wrapper; holds no runtime handle between calls: each read opens a transaction of
// its own. Its end marks the element for removal, which the database carries out once nothing
// refers to it (a definition of a loaded module stays readable).
class Definition
{
public:
    struct ReturnDesc
    {
        // Empty when the runtime's return type was not read.
        std::shared_ptr<Type> type;
        // The controller of the return value's annotations.
        std::shared_ptr<AnnotationsController> annotations;
    };

    virtual ~Definition();
    virtual const std::string& getDBName() const = 0;
    virtual std::string getModuleDBName() const = 0;
    virtual const std::shared_ptr<ParametersController>& getParametersController() const = 0;
    virtual const std::shared_ptr<AnnotationsController>& getAnnotationsController() const = 0;
    virtual const ReturnDesc& getReturnDesc() const = 0;
    virtual bool isExported() const = 0;
};

class FunctionDefinition : public Definition
{
public:
    FunctionDefinition(Context* const& context, std::string dbName);
    ~FunctionDefinition() override;
    FunctionDefinition(const FunctionDefinition&) = delete;
    FunctionDefinition& operator=(const FunctionDefinition&) = delete;

    const std::string& getDBName() const override;
    // The module the runtime names for the element; empty when it is missing.
    std::string getModuleDBName() const override;
    const std::shared_ptr<ParametersController>& getParametersController() const override;
    const std::shared_ptr<AnnotationsController>& getAnnotationsController() const override;
    const ReturnDesc& getReturnDesc() const override;
    // Read once at construction.
    bool isExported() const override;

    // Empty when the module manager is gone or does not know the module.
    std::shared_ptr<MDLModule> getModule() const;
    // The overload of this definition's name that accepts arguments of these types.
    std::shared_ptr<FunctionDefinition> findOverload(const ArgumentTypes& arguments) const;
    std::vector<std::shared_ptr<FunctionDefinition>> getOverloads(const OverloadFilter& filter) const;
    std::vector<std::shared_ptr<FunctionDefinition>> getAllOverloads() const;

    // The runtime's semantics of the function; false for a missing element.
    bool isArrayConstructor() const;
    bool isCastOperator() const;
    bool isArrayIndexOperator() const;
    bool isTernaryOperator() const;
    bool isFieldAccess() const;
    bool isArrayLengthOperator() const;
    // Cast, ternary, array constructor, index or length: types follow the operands.
    bool hasDynamicParameterTypes() const;
    // A "$<version>" after the simple name ("width$1.6").
    bool hasVersionSuffix() const;

private:
    struct Private;
    std::unique_ptr<Private> data;
};

class MaterialDefinition : public Definition
{
public:
    MaterialDefinition(Context* const& context, std::string dbName);
    ~MaterialDefinition() override;
    MaterialDefinition(const MaterialDefinition&) = delete;
    MaterialDefinition& operator=(const MaterialDefinition&) = delete;

    const std::string& getDBName() const override;
    // The module scope of the name.
    std::string getModuleDBName() const override;
    const std::shared_ptr<ParametersController>& getParametersController() const override;
    const std::shared_ptr<AnnotationsController>& getAnnotationsController() const override;
    // The material struct; its annotations controller reports none.
    const ReturnDesc& getReturnDesc() const override;
    // Read on every call.
    bool isExported() const override;

private:
    struct Private;
    std::unique_ptr<Private> data;
};

// Whether the runtime names the definition as the array constructor ("T[](...)").
bool isArrayConstructorName(const mi::neuraylib::IFunction_definition* definition);

} // namespace Zelk::IRay
