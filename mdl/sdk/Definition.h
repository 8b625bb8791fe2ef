#pragma once

#include <memory>
#include <string>

namespace Zelk::IRay {

class MDLModule;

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
};

class MaterialDefinition : public Definition
{
public:
    using Definition::Definition;
};

} // namespace Zelk::IRay
