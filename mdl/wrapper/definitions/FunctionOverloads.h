#pragma once
// Which overloads of a function name fit known argument types, and the scope that remembers reads.

#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class FunctionDefinition;
class MDLTypeBase;

// One entry per parameter, in parameter order; an empty entry is an undetermined type.
using ArgumentTypeList = std::vector<std::shared_ptr<MDLTypeBase>>;
using FunctionDefinitionList = std::vector<std::shared_ptr<FunctionDefinition>>;

// Which overloads of the definition's name fit the known argument types (and the
// required result type, when given), and which argument and result types follow from
// them. The ternary operator and the array operators take the types of their operands.
// No match empties the lists and resets every argument type.
void resolveFunctionOverloads(Context* context, FunctionDefinitionList& matches, const FunctionDefinition& definition,
                              ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult,
                              FunctionDefinitionList& candidates, std::shared_ptr<MDLTypeBase>* deducedResult,
                              bool allowFieldAccess);
void matchFunctionOverloads(Context* context, FunctionDefinitionList& matches, const FunctionDefinition& definition,
                            ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult,
                            bool allowFieldAccess);
void deduceFunctionTypes(Context* context, FunctionDefinitionList& matches, const FunctionDefinition& definition,
                         ArgumentTypeList& arguments, std::shared_ptr<MDLTypeBase>& deducedResult, bool allowFieldAccess);

// The same for a qualified function name ("mdl::m::f" or with its parameter list). A
// name whose exact definition is hidden takes that definition alone.
void deduceFunctionTypesByName(Context* context, FunctionDefinitionList& matches, const std::string& name,
                               ArgumentTypeList& arguments, std::shared_ptr<MDLTypeBase>& deducedResult);
void matchFunctionOverloadsByName(Context* context, FunctionDefinitionList& matches, const std::string& name,
                                  ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult);

// While one lives on its thread, the resolutions above remember what they read of each
// definition and of each overload set (by module, name, parameter count and required result)
// instead of reading the runtime's database again, and the type manager the types it found
// listed by a module: for a batch, such as building the node controllers of a graph, that
// resolves many calls of the same functions while no module is loaded again. Scopes nest; the outermost one holds the memory, which goes with it.
class OverloadReadScope
{
public:
    OverloadReadScope();
    ~OverloadReadScope();
    OverloadReadScope(const OverloadReadScope&) = delete;
    OverloadReadScope& operator=(const OverloadReadScope&) = delete;

    struct Memory;

private:
    std::unique_ptr<Memory> owned;
};

// While a scope lives on the thread: the type a module listed under the name, as the type
// manager found it before (empty when it has not, or without a scope), and its record.
std::shared_ptr<MDLTypeBase> findRememberedType(const std::string& name);
void rememberType(const std::string& name, const std::shared_ptr<MDLTypeBase>& type);

// The first overload of the definition's name in its module, or empty.
std::shared_ptr<FunctionDefinition> getFirstOverload(const FunctionDefinition& definition);
// The definition with exactly this signature, else the first visible overload of its name
// with as many parameters (field accesses excluded); empty when none.
std::shared_ptr<FunctionDefinition> findFunctionDefinition(Context* context, const std::string& signature);
// The definition's simple name with the parameter types its overloads agree on; typeName
// stands for every type they leave open.
std::string buildInstanceSignature(Context* context, const FunctionDefinition& definition, const std::string& typeName);

} // namespace Zelk::IRay
