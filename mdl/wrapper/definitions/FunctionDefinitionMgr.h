#pragma once
// Finds function definitions through the module manager; keeps no list of its own.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class FunctionDefinition;
class IRayContext;
class MDLTypeBase;

// Finds function definitions through the module manager; keeps no list of its own.
class FunctionDefinitionMgr
{
public:
    using FunctionList = std::vector<std::shared_ptr<FunctionDefinition>>;

    explicit FunctionDefinitionMgr(Context* context);
    virtual ~FunctionDefinitionMgr() = default;

    // A full signature in database form: "mdl::base::perlin_noise(float4)".
    std::shared_ptr<FunctionDefinition> getFunctionDefinitionBySignature(const std::string& signature) const;
    // The first overload of a qualified name in database form without parameter list.
    std::shared_ptr<FunctionDefinition> getFunctionDefinition(const std::string& name) const;
    // Every overload, in the module's order; empty when there is none.
    FunctionList getFunctionDefinitionsByName(const std::string& name) const;
    // The constructor of to taking one from; only built-in types have them.
    std::shared_ptr<FunctionDefinition> getConversionConstructor(const MDLTypeBase& from, const MDLTypeBase& to) const;

    // The first definition of that kind in the module manager's order.
    std::shared_ptr<FunctionDefinition> getArrayConstructor() const;
    std::shared_ptr<FunctionDefinition> getArrayIndexOperator() const;
    std::shared_ptr<FunctionDefinition> getArrayLengthOperator() const;
    std::shared_ptr<FunctionDefinition> getCastOperator() const;
    std::shared_ptr<FunctionDefinition> getTernaryOperator() const;

private:
    FunctionList overloads(const std::string& name) const;
    std::shared_ptr<FunctionDefinition> findBySemantic(unsigned semantic) const;

    IRayContext* context;
};

} // namespace Zelk::IRay
