#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace Zelk::IRay {

class MDLModule;
class Type;

// The types of the values a caller wants to pass, by parameter name.
using ArgumentTypes = std::unordered_map<std::string, std::shared_ptr<Type>>;

// A definition of an MDL module, named by its database name. Held by its module wrapper.
class Definition
{
public:
    Definition(MDLModule* module, std::string dbName);
    virtual ~Definition();
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    virtual const std::string& getDBName() const;
    MDLModule* getModule() const { return module; }

private:
    MDLModule* module;
    std::string dbName;
};

class FunctionDefinition : public Definition
{
public:
    using Definition::Definition;

    // The overload of this definition's name that accepts arguments of these types.
    std::shared_ptr<FunctionDefinition> findOverloadForArguments(const ArgumentTypes& arguments) const;
};

class MaterialDefinition : public Definition
{
public:
    using Definition::Definition;
};

} // namespace Zelk::IRay
