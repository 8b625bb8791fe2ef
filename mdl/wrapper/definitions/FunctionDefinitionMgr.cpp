/*
 * Looks up function definitions by asking the module manager for the module a name belongs to,
 * then that module for the definition. Lookups by name or signature touch one module, while the
 * operator getters walk the modules' definitions until one has the wanted semantic code. The
 * results depend on what the module manager holds at the time of the call. Without a usable
 * context, a module manager or a fitting module, the answer is null or an empty list.
 */
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// Takes a full signature as well as a bare function name, since getModuleDBName cuts the module
// part out of either. A null context, a missing manager and an empty name all give null.
MDLModule::SPtr moduleOf(IRayContext* context, const std::string& name)
{
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    return modules && !name.empty() ? modules->getModule(getModuleDBName(name)) : nullptr;
}

// The runtime's semantic code of a definition, read in a transaction of its own; the array
// constructor answers its code whatever the runtime reports.
unsigned semanticOf(IRayContext* context, const FunctionDefinition& definition)
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return nl::IFunction_definition::DS_UNKNOWN;
    const mi::base::Handle<const nl::IFunction_definition> function(
        transaction->access<nl::IFunction_definition>(definition.getDBName().c_str()));
    if (!function)
        return nl::IFunction_definition::DS_UNKNOWN;
    // The runtime's name can be null, so it is tested before a std::string is made from it. The
    // prefix includes the opening parenthesis, which keeps other names that merely start with
    // "T[]" out.
    const char* mdlName = function->get_mdl_name();
    if (mdlName && std::string(mdlName).starts_with("T[]("))
        return nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR;
    return function->get_semantic();
}

} // namespace

// A context of another class leaves the pointer null instead of failing here; every lookup then
// finds nothing.
FunctionDefinitionMgr::FunctionDefinitionMgr(Context* owner)
    : context(dynamic_cast<IRayContext*>(owner))
{
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getFunctionDefinitionBySignature(const std::string& signature) const
{
    const MDLModule::SPtr module = moduleOf(context, signature);
    return module ? module->getFunctionDefinition(signature) : nullptr;
}

FunctionDefinitionMgr::FunctionList FunctionDefinitionMgr::overloads(const std::string& name) const
{
    const MDLModule::SPtr module = moduleOf(context, name);
    return module ? module->findOverloads(name) : FunctionList();
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getFunctionDefinition(const std::string& name) const
{
    const FunctionList found = overloads(name);
    return found.empty() ? nullptr : found.front();
}

FunctionDefinitionMgr::FunctionList FunctionDefinitionMgr::getFunctionDefinitionsByName(const std::string& name) const
{
    return overloads(name);
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getConversionConstructor(const MDLTypeBase& from, const MDLTypeBase& to) const
{
    // The target type names the function and the source type is its only parameter: from `float`
    // to `int` this asks for "int(float)" in database form.
    return getFunctionDefinitionBySignature(toDBName(getSimpleName(to.getName()) + "(" + getSimpleName(from.getName()) + ")"));
}

// A linear search that opens a transaction for each definition it tests, so its cost grows with
// the loaded modules. DS_UNKNOWN is no useful argument: semanticOf also answers it for definitions
// it could not read.
std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::findBySemantic(unsigned semantic) const
{
    const std::shared_ptr<MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!modules)
        return nullptr;
    for (const MDLModule::SPtr& module : modules->getModules()) {
        const MDLModule::FunctionList definitions = module->getFunctionDefinitions();
        for (const auto& definition : definitions)
            if (definition && semanticOf(context, *definition) == semantic)
                return definition;
    }
    return nullptr;
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getArrayConstructor() const
{
    return findBySemantic(nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR);
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getArrayIndexOperator() const
{
    return findBySemantic(nl::IFunction_definition::DS_ARRAY_INDEX);
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getArrayLengthOperator() const
{
    return findBySemantic(nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_LENGTH);
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getCastOperator() const
{
    return findBySemantic(nl::IFunction_definition::DS_CAST);
}

std::shared_ptr<FunctionDefinition> FunctionDefinitionMgr::getTernaryOperator() const
{
    return findBySemantic(nl::IFunction_definition::DS_TERNARY);
}

} // namespace Zelk::IRay
