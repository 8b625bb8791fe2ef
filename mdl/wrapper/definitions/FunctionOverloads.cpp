/*
 * Resolves a call to the overloads that accept its argument types, and fills in the types left
 * open. Argument lists are both input and output: a null entry is open, and on return it holds the
 * type the chosen overloads agree on, or stays null. Calls by definition go through
 * resolveFunctionOverloads, which treats three operators apart and sends the rest to resolveAmong;
 * calls by name get there through resolveByName. While an OverloadReadScope lives on the thread,
 * signatures, candidate sets, assignability answers and whole resolutions are kept in t_memory;
 * otherwise they are worked out anew.
 */
#include "mdl/wrapper/definitions/FunctionOverloads.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeTests.h"

#include <mi/MdlRuntime.h>

#include <algorithm>
#include <typeinfo>
#include <unordered_map>

namespace Zelk::IRay {

// What the outermost scope remembers; its records are its own types, as its maps hold them.
struct OverloadReadScope::Memory
{
    // What the matching reads of one function definition.
    struct Signature
    {
        // False when no transaction could be had or the database holds no such function; the other
        // fields then keep their defaults.
        bool valid = false;
        mi::neuraylib::IFunction_definition::Semantics semantic = mi::neuraylib::IFunction_definition::DS_UNKNOWN;
        // Exported, not annotated as hidden and, unless the reader allowed it, not a field access.
        // The same definition can therefore be visible to one caller and not to another.
        bool visible = false;
        std::vector<std::shared_ptr<MDLTypeBase>> parameters;
        std::shared_ptr<MDLTypeBase> returned;
    };

    // The visible overloads of a name with what the matching reads of each.
    struct Candidates
    {
        // The two vectors run in parallel: signatures[i] belongs to definitions[i]. Anything that
        // adds to or removes from one must do the same to the other.
        FunctionDefinitionList definitions;
        std::vector<Signature> signatures;
    };

    // One resolution among the visible overloads: what it gave back for one definition, argument
    // types and required result.
    struct Resolution
    {
        FunctionDefinitionList matches;
        FunctionDefinitionList candidates;
        // Per argument: the caller's own type was kept (false when it was reset or filled in).
        std::vector<bool> kept;
        // The types as they stood after the resolution, one per argument; replay reads only those
        // whose `kept` entry is false.
        ArgumentTypeList arguments;
        std::shared_ptr<MDLTypeBase> result;
    };

    std::unordered_map<std::string, Signature> signatures;
    // Keyed by module, name without signature, parameter count, field access flag and required
    // result, so all overloads of a name share an entry.
    std::unordered_map<std::string, Candidates> candidates;
    // Whether an argument type is assignable to a parameter type, by the two types' keys.
    std::unordered_map<std::string, bool> assignable;
    // The resolutions by definition, argument types and required result: a graph resolves
    // the same few calls of the same types thousands of times.
    std::unordered_map<std::string, Resolution> resolutions;
    // The types modules list, by the name asked for: the evaluators ask for each operand's.
    std::unordered_map<std::string, std::shared_ptr<MDLTypeBase>> types;
};

namespace {

namespace nl = mi::neuraylib;

using Signature = OverloadReadScope::Memory::Signature;
using Candidates = OverloadReadScope::Memory::Candidates;
using Resolution = OverloadReadScope::Memory::Resolution;

// A definition without annotations has a null block and counts as not hidden. The runtime's
// annotation names carry their parameter list, hence the "()" in the comparison.
bool isHidden(const nl::IAnnotation_block* block)
{
    if (!block)
        return false;
    for (mi::Size i = 0; i < block->get_size(); ++i) {
        const mi::base::Handle<const nl::IAnnotation> annotation(block->get_annotation(i));
        if (annotation && annotation->get_name() && std::string(annotation->get_name()) == "::anno::hidden()")
            return true;
    }
    return false;
}

Signature readSignatureFromDatabase(Context* context, const FunctionDefinition& definition, bool allowFieldAccess)
{
    Signature signature;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return signature;
    const mi::base::Handle<const nl::IFunction_definition> function(
        transaction->access<nl::IFunction_definition>(definition.getDBName().c_str()));
    if (!function)
        return signature;
    const MDLTypeFactory types(context);
    signature.valid = true;
    signature.semantic = function->get_semantic();
    const mi::base::Handle<const nl::IAnnotation_block> annotations(function->get_annotations());
    signature.visible = function->is_exported() && !isHidden(annotations.get())
        && (allowFieldAccess || signature.semantic != nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS);
    const mi::base::Handle<const nl::IType_list> parameters(function->get_parameter_types());
    // Each converted type is pushed, whatever fromSDKType gives, so that index i stays parameter
    // i. Skipping one would shift the later parameters against the caller's arguments.
    for (mi::Size i = 0; parameters && i < parameters->get_size(); ++i) {
        const mi::base::Handle<const nl::IType> type(parameters->get_type(i));
        signature.parameters.push_back(types.fromSDKType(type.get()));
    }
    const mi::base::Handle<const nl::IType> returned(function->get_return_type());
    signature.returned = types.fromSDKType(returned.get());
    return signature;
}

// One pointer per thread, so the maps need no lock. It doesn't own the memory: the outermost
// OverloadReadScope does, and null means that no scope is open.
thread_local OverloadReadScope::Memory* t_memory = nullptr;

std::string signatureKey(const FunctionDefinition& definition, bool allowFieldAccess)
{
    // The flag belongs in the key because it decides `visible`. "mdl::base::perlin_noise(float4)"
    // read with and without field access gives two entries, ending in 1 and 0.
    return definition.getDBName() + (allowFieldAccess ? "\n1" : "\n0");
}

// Types are immutable, so one read signature can serve every caller of the scope.
Signature readSignature(Context* context, const FunctionDefinition& definition, bool allowFieldAccess)
{
    if (!t_memory)
        return readSignatureFromDatabase(context, definition, allowFieldAccess);
    const std::string key = signatureKey(definition, allowFieldAccess);
    if (const auto found = t_memory->signatures.find(key); found != t_memory->signatures.end())
        return found->second;
    Signature signature = readSignatureFromDatabase(context, definition, allowFieldAccess);
    // What the database does not answer now may be loaded later in the scope.
    if (signature.valid)
        t_memory->signatures.emplace(key, signature);
    return signature;
}

// What the runtime's conversion of a type reads of it: its class, name and modifier, and for
// an array the kind of size and the element type's key.
void appendTypeKey(const MDLTypeBase& type, std::string& key)
{
    // The class comes first so that types of different wrapper classes never share a key, even
    // under one name. The element type's key is nested between brackets, so arrays of arrays stay
    // distinct.
    key += typeid(type).name();
    key += '\t';
    key += type.getName();
    key += '\t';
    key += std::to_string(type.getModifier());
    if (const auto* array = dynamic_cast<const MDLTypeArray*>(&type)) {
        key += array->isDeferredSize() ? "\t[d:" : "\t[i:";
        if (array->getElementType())
            appendTypeKey(*array->getElementType(), key);
        key += ']';
    }
}

// The runtime's answer is the same for the same two types while no module is loaded: a
// scope asks it once per pair of types instead of once per call resolved.
bool isAssignable(Context* context, const MDLTypeBase& argument, const MDLTypeBase& parameter)
{
    if (!t_memory)
        return isTypeAssignable(context, argument, parameter);
    std::string key;
    appendTypeKey(argument, key);
    key += '\n';
    appendTypeKey(parameter, key);
    if (const auto found = t_memory->assignable.find(key); found != t_memory->assignable.end())
        return found->second;
    const bool answer = isTypeAssignable(context, argument, parameter);
    t_memory->assignable.emplace(std::move(key), answer);
    return answer;
}

// Tests the one bit, so other modifier bits don't matter; a null type counts as not uniform.
bool isUniform(const std::shared_ptr<MDLTypeBase>& type)
{
    return type && (type->getModifier() & MDLTypeBase::Uniform);
}

// The argument list keeps its length and only its entries become open. A deduced result isn't
// touched here, so after a failure the caller's variable holds what it held before.
void noMatch(FunctionDefinitionList& matches, ArgumentTypeList& arguments, FunctionDefinitionList& candidates)
{
    std::fill(arguments.begin(), arguments.end(), nullptr);
    matches.clear();
    candidates.clear();
}

// The operators that take their types from the operands have one definition only.
void singleResult(const FunctionDefinition& definition, FunctionDefinitionList& matches, FunctionDefinitionList& candidates)
{
    // Asks the module for the definition again, because the caller hands in a reference while the
    // lists need a shared pointer. If the module or the definition isn't found, both lists come
    // back empty.
    matches.clear();
    if (const MDLModule::SPtr module = moduleOf(definition))
        if (auto fresh = module->getFunctionDefinition(definition.getDBName()))
            matches.push_back(fresh);
    candidates = matches;
}

// An immediate-sized array stands for any size.
std::shared_ptr<MDLTypeBase> deferred(const std::shared_ptr<MDLTypeBase>& type)
{
    // A null type fails the cast and is returned as it came, so callers may pass open arguments.
    // The modifier is carried over to the new array type.
    const auto* array = dynamic_cast<const MDLTypeArray*>(type.get());
    if (!array || array->isDeferredSize())
        return type;
    return MDLTypeArray::createDeferredSize(array->getElementType(), type->getModifier());
}

// Expects condition, true operand and false operand. With {open, float, open} and no required type
// the arguments become {bool, float, float} and `common` is float. With everything open the call
// still succeeds: the condition becomes bool, while both operands and `common` stay null.
bool resolveTernary(Context* context, ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& required,
                    std::shared_ptr<MDLTypeBase>& common)
{
    if (arguments.size() != 3)
        return false;
    if (arguments[0] && !dynamic_cast<const MDLTypeBoolean*>(arguments[0].get()))
        return false;
    if (!arguments[0])
        arguments[0] = MDLTypeBoolean::create();
    common = required;
    // Only without a required type do the operands decide. The first one given sets the common
    // type; if the second is given too, the first must be assignable to it.
    if (!common)
        for (std::size_t i = 1; i < 3; ++i) {
            if (!arguments[i])
                continue;
            if (!common)
                common = arguments[i];
            else if (!isTypeAssignable(context, *common, *arguments[i]))
                return false;
        }
    arguments[1] = arguments[2] = common;
    return true;
}

// Expects the indexed value and an integer index. For a `float[4]` and an open index the arguments
// become `float[]` and int, and `element` is float. If the indexed value is open it stays open,
// and `element` is the required type, which may be null.
bool resolveArrayIndex(ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& required, std::shared_ptr<MDLTypeBase>& element)
{
    if (arguments.size() != 2)
        return false;
    if (arguments[1] && !dynamic_cast<const MDLTypeInteger*>(arguments[1].get()))
        return false;
    if (!arguments[1])
        arguments[1] = MDLTypeInteger::create();
    element = required;
    if (!arguments[0])
        return true;
    std::shared_ptr<MDLTypeBase> found;
    if (const auto* array = dynamic_cast<const MDLTypeArray*>(arguments[0].get())) {
        found = array->getElementType();
        arguments[0] = deferred(arguments[0]);
    } else if (dynamic_cast<const MDLTypeVector*>(arguments[0].get()) || dynamic_cast<const MDLTypeMatrix*>(arguments[0].get())) {
        // All members of a vector or a matrix have the same type, so the first one stands for
        // whatever the index selects: a scalar for a vector, a column for a matrix.
        found = static_cast<const MDLTypeCompound*>(arguments[0].get())->getMemberType(0);
    } else {
        return false;
    }
    // Only names are compared, so a required type that differs in its modifier alone is accepted,
    // and `element` then remains the required object.
    if (!found || (required && required->getName() != found->getName()))
        return false;
    if (!required)
        element = found;
    return true;
}

bool resolveArrayLength(ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& required)
{
    if (arguments.size() != 1)
        return false;
    if (required) {
        if (!dynamic_cast<const MDLTypeInteger*>(required.get()))
            return false;
        arguments[0] = nullptr;
        return true;
    }
    if (arguments[0] && !dynamic_cast<const MDLTypeArray*>(arguments[0].get()))
        return false;
    // An open argument passes through `deferred` unchanged and stays open; an array of fixed size
    // becomes one of deferred size.
    arguments[0] = deferred(arguments[0]);
    return true;
}

// Open arguments are skipped, so they rule out no overload. More arguments than parameters fail,
// but fewer would pass: the parameter count is left to the filter that chose the overloads.
bool passes(Context* context, const Signature& candidate, const ArgumentTypeList& arguments,
            const std::shared_ptr<MDLTypeBase>& required)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (!arguments[i])
            continue;
        const std::shared_ptr<MDLTypeBase>& parameter = i < candidate.parameters.size() ? candidate.parameters[i] : nullptr;
        if (!parameter || !isAssignable(context, *arguments[i], *parameter))
            return false;
        // Only an argument marked varying is refused for a uniform parameter; one without a
        // modifier gets through.
        if (isUniform(parameter) && (arguments[i]->getModifier() & MDLTypeBase::Varying))
            return false;
    }
    // The result must have the required type's name; no conversion and no modifier is considered.
    // A candidate whose return type is null fails as soon as a result is required.
    return !required || (candidate.returned && candidate.returned->getName() == required->getName());
}

// The type all candidates agree on, uniform when all of them say uniform; empty otherwise.
std::shared_ptr<MDLTypeBase> agreed(Context* context, const std::vector<std::shared_ptr<MDLTypeBase>>& types)
{
    // One null entry, at the front or later, means no agreement. The emptiness test comes first
    // because front() needs an element.
    if (types.empty() || !types.front())
        return nullptr;
    bool uniform = true;
    for (const auto& type : types) {
        if (!type || type->getName() != types.front()->getName())
            return nullptr;
        uniform = uniform && isUniform(type);
    }
    // Uniform survives only if every type has it: `uniform float` and `float` agree on a `float`
    // without modifier, two `uniform float` on `uniform float`. A varying modifier is dropped.
    return types.front()->cloneWithModifier(context, uniform ? MDLTypeBase::Uniform : MDLTypeBase::NoModifier);
}

OverloadFilter overloadFilter(const ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult)
{
    OverloadFilter filter;
    filter.checkParameterCount = true;
    // Open arguments count too: two open entries still ask for overloads with exactly two
    // parameters.
    filter.parameterCount = arguments.size();
    filter.checkReturnType = requiredResult != nullptr;
    filter.returnType = requiredResult;
    return filter;
}

// Keeps the order in which the module listed the overloads, which is also the order of the matches
// later on. Definitions that could not be read are dropped along with the invisible ones.
Candidates visibleCandidates(Context* context, const FunctionDefinitionList& overloads, bool allowFieldAccess)
{
    Candidates visible;
    for (const auto& overload : overloads) {
        Signature candidate = readSignature(context, *overload, allowFieldAccess);
        if (candidate.valid && candidate.visible) {
            visible.definitions.push_back(overload);
            visible.signatures.push_back(std::move(candidate));
        }
    }
    return visible;
}

// The visible overloads of the definition's name that the filter lets through.
Candidates overloadCandidates(Context* context, MDLModule& module, const FunctionDefinition& definition,
                              const OverloadFilter& filter, bool allowFieldAccess)
{
    if (!t_memory)
        return visibleCandidates(context, module.findOverloads(definition, filter), allowFieldAccess);
    // The key must hold everything the answer depends on; a new filter criterion has to be added
    // here too, or calls that differ in it would share one entry. The signature is removed so that
    // resolving from any overload of a name finds the same set.
    std::string key = module.getDBName() + '\n' + removeSignature(definition.getDBName()) + '\n'
                      + std::to_string(filter.parameterCount) + (allowFieldAccess ? "\n1" : "\n0");
    if (filter.checkReturnType)
        key += '\n' + (filter.returnType ? filter.returnType->getName() + std::to_string(filter.returnType->getModifier())
                                          : std::string());
    if (const auto found = t_memory->candidates.find(key); found != t_memory->candidates.end())
        return found->second;
    Candidates visible = visibleCandidates(context, module.findOverloads(definition, filter), allowFieldAccess);
    // An empty set isn't stored, so the next call asks the module again.
    if (!visible.definitions.empty())
        t_memory->candidates.emplace(key, visible);
    return visible;
}

// The matches among the visible candidates, and the argument and result types that the
// matches (or, without any, all candidates) agree on.
void resolveAmong(Context* context, const Candidates& visible, FunctionDefinitionList& matches, ArgumentTypeList& arguments,
                  const std::shared_ptr<MDLTypeBase>& requiredResult, FunctionDefinitionList& candidates,
                  std::shared_ptr<MDLTypeBase>* deducedResult)
{
    matches.clear();
    // Points into visible.signatures, which stays unchanged during this function, so the pointers
    // hold until the end.
    std::vector<const Signature*> chosen;
    for (std::size_t i = 0; i < visible.definitions.size(); ++i)
        if (passes(context, visible.signatures[i], arguments, requiredResult)) {
            matches.push_back(visible.definitions[i]);
            chosen.push_back(&visible.signatures[i]);
        }
    // When nothing fits, the caller's types are dropped and all visible overloads become
    // candidates. The loop below then fills in what those have in common, while the empty
    // `matches` still tells the caller that its types did not fit.
    if (matches.empty()) {
        std::fill(arguments.begin(), arguments.end(), nullptr);
        candidates = visible.definitions;
        for (const Signature& candidate : visible.signatures)
            chosen.push_back(&candidate);
    } else {
        candidates = matches;
    }
    // Types that led to a match are left alone; only open ones are filled. If f(float,int) and
    // f(float,float) are both chosen and both arguments are open, the first becomes float and the
    // second stays null.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i])
            continue;
        std::vector<std::shared_ptr<MDLTypeBase>> types;
        // A candidate with too few parameters adds a null, which makes `agreed` leave the argument
        // open.
        for (const Signature* candidate : chosen)
            types.push_back(i < candidate->parameters.size() ? candidate->parameters[i] : nullptr);
        arguments[i] = agreed(context, types);
    }
    if (!deducedResult)
        return;
    // A single candidate's return type is taken as it is, with its modifier; passing it through
    // `agreed` would reduce the modifier to uniform or none.
    if (chosen.size() == 1) {
        *deducedResult = chosen.front()->returned;
        return;
    }
    std::vector<std::shared_ptr<MDLTypeBase>> returned;
    for (const Signature* candidate : chosen)
        returned.push_back(candidate->returned);
    *deducedResult = agreed(context, returned);
}

// A resolution is found by the definition, each argument's type ("-" for an open one) and
// the required result.
std::string resolutionKey(const FunctionDefinition& definition, const ArgumentTypeList& arguments,
                          const std::shared_ptr<MDLTypeBase>& requiredResult, bool allowFieldAccess)
{
    std::string key = signatureKey(definition, allowFieldAccess);
    for (const auto& argument : arguments) {
        key += '\n';
        if (argument)
            appendTypeKey(*argument, key);
        else
            key += '-';
    }
    // The equals sign marks where the arguments end, so a required result can't be mistaken for
    // one more argument.
    key += "\n=";
    if (requiredResult)
        appendTypeKey(*requiredResult, key);
    return key;
}

// The types a caller gave stay its own objects; only those the resolution reset or filled in
// come from the one remembered.
void replay(const Resolution& resolution, FunctionDefinitionList& matches, ArgumentTypeList& arguments,
            FunctionDefinitionList& candidates, std::shared_ptr<MDLTypeBase>* deducedResult)
{
    matches = resolution.matches;
    candidates = resolution.candidates;
    // `kept` has an entry for each argument because the key spells out every one of them, so a hit
    // implies a list of the same length.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (!resolution.kept[i])
            arguments[i] = resolution.arguments[i];
    if (deducedResult)
        *deducedResult = resolution.result;
}

// By name: the overloads of a qualified name; the definition with exactly that signature
// decides alone when it is not among the visible ones.
void resolveByName(Context* context, FunctionDefinitionList& matches, const std::string& name, ArgumentTypeList& arguments,
                   const std::shared_ptr<MDLTypeBase>& requiredResult, std::shared_ptr<MDLTypeBase>* deducedResult)
{
    const auto modules = context ? context->getMDLModuleMgr() : nullptr;
    const MDLModule::SPtr module = modules ? modules->getModule(getModuleDBName(name)) : nullptr;
    // Without a module only the matches are cleared; arguments and deduced result stay as the
    // caller passed them.
    if (!module) {
        matches.clear();
        return;
    }
    const std::shared_ptr<FunctionDefinition> exact = module->getFunctionDefinition(name);
    const OverloadFilter filter = overloadFilter(arguments, requiredResult);
    // Asks with the name as given first. If that finds nothing, the parameter list is cut off and
    // all overloads of the bare name are tried under the same filter.
    FunctionDefinitionList overloads = module->findOverloads(name, filter);
    if (overloads.empty())
        overloads = module->findOverloads(toDBName(removeSignature(name)), filter);
    const Candidates visible = visibleCandidates(context, overloads, false);
    FunctionDefinitionList candidates;
    // Reached when the named definition is hidden, not exported or a field access, or when the
    // filter left it out. It then wins without any test of the arguments, which are replaced by
    // its own parameter types; reading with field access allowed makes no difference to those
    // types.
    if (exact && std::find(visible.definitions.begin(), visible.definitions.end(), exact) == visible.definitions.end()) {
        arguments = readSignature(context, *exact, true).parameters;
        matches = {exact};
        return;
    }
    resolveAmong(context, visible, matches, arguments, requiredResult, candidates, deducedResult);
}

} // namespace

void resolveFunctionOverloads(Context* context, FunctionDefinitionList& matches, const FunctionDefinition& definition,
                              ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult,
                              FunctionDefinitionList& candidates, std::shared_ptr<MDLTypeBase>* deducedResult,
                              bool allowFieldAccess)
{
    std::string key;
    // The key has to be built before anything is resolved, because the resolution overwrites
    // `arguments`.
    if (t_memory) {
        key = resolutionKey(definition, arguments, requiredResult, allowFieldAccess);
        if (const auto found = t_memory->resolutions.find(key); found != t_memory->resolutions.end()) {
            replay(found->second, matches, arguments, candidates, deducedResult);
            return;
        }
    }
    // Needed to learn the semantic code, which decides between the operator rules and the ordinary
    // overload search. A definition that can't be read ends as no match, and nothing is remembered
    // for it.
    const Signature signature = readSignature(context, definition, allowFieldAccess);
    if (!signature.valid) {
        noMatch(matches, arguments, candidates);
        return;
    }
    std::shared_ptr<MDLTypeBase> result;
    switch (signature.semantic) {
    case nl::IFunction_definition::DS_TERNARY:
    case nl::IFunction_definition::DS_ARRAY_INDEX:
    // These three get their types from the operands and the required result instead of from
    // declared parameters. Their outcome doesn't go into the remembered resolutions.
    case nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_LENGTH: {
        bool fits = false;
        if (signature.semantic == nl::IFunction_definition::DS_TERNARY)
            fits = resolveTernary(context, arguments, requiredResult, result);
        else if (signature.semantic == nl::IFunction_definition::DS_ARRAY_INDEX)
            fits = resolveArrayIndex(arguments, requiredResult, result);
        else if ((fits = resolveArrayLength(arguments, requiredResult)))
            result = MDLTypeInteger::create();
        if (!fits) {
            noMatch(matches, arguments, candidates);
            return;
        }
        singleResult(definition, matches, candidates);
        if (deducedResult)
            *deducedResult = result;
        return;
    }
    default:
        break;
    }

    if (const MDLModule::SPtr module = moduleOf(definition)) {
        const Candidates visible =
            overloadCandidates(context, *module, definition, overloadFilter(arguments, requiredResult), allowFieldAccess);
        // Like the overload sets, a resolution among none is not remembered: the module may
        // be loaded later in the scope.
        if (!t_memory || visible.definitions.empty()) {
            resolveAmong(context, visible, matches, arguments, requiredResult, candidates, deducedResult);
            return;
        }
        // A copy of the types as given, since resolveAmong changes them in place and the
        // comparison below needs both states.
        const ArgumentTypeList given = arguments;
        // The result is deduced even if this caller doesn't want it: a later call with the same
        // key may, and it would be served from the memory.
        resolveAmong(context, visible, matches, arguments, requiredResult, candidates, &result);
        if (deducedResult)
            *deducedResult = result;
        // The initializers follow the order of the fields in Resolution. `result` is moved from
        // here, so the caller's copy must be taken before.
        Resolution resolution{matches, candidates, std::vector<bool>(arguments.size()), arguments, std::move(result)};
        // Compares pointers, not types. For {float, open} that match, `kept` is {true, false}: a
        // later caller keeps its own float object and receives only the second type. After a
        // failed match all arguments were reset, so the remembered types replace the caller's.
        for (std::size_t i = 0; i < arguments.size(); ++i)
            resolution.kept[i] = given[i] && given[i] == arguments[i];
        t_memory->resolutions.emplace(std::move(key), std::move(resolution));
    } else {
        noMatch(matches, arguments, candidates);
    }
}

void matchFunctionOverloads(Context* context, FunctionDefinitionList& matches, const FunctionDefinition& definition,
                            ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult, bool allowFieldAccess)
{
    FunctionDefinitionList candidates;
    resolveFunctionOverloads(context, matches, definition, arguments, requiredResult, candidates, nullptr, allowFieldAccess);
}

void deduceFunctionTypes(Context* context, FunctionDefinitionList& matches, const FunctionDefinition& definition,
                         ArgumentTypeList& arguments, std::shared_ptr<MDLTypeBase>& deducedResult, bool allowFieldAccess)
{
    FunctionDefinitionList candidates;
    // With no required result, the arguments alone narrow down the overloads.
    resolveFunctionOverloads(context, matches, definition, arguments, nullptr, candidates, &deducedResult,
                             allowFieldAccess);
}

void deduceFunctionTypesByName(Context* context, FunctionDefinitionList& matches, const std::string& name,
                               ArgumentTypeList& arguments, std::shared_ptr<MDLTypeBase>& deducedResult)
{
    resolveByName(context, matches, name, arguments, nullptr, &deducedResult);
}

void matchFunctionOverloadsByName(Context* context, FunctionDefinitionList& matches, const std::string& name,
                                  ArgumentTypeList& arguments, const std::shared_ptr<MDLTypeBase>& requiredResult)
{
    resolveByName(context, matches, name, arguments, requiredResult, nullptr);
}

OverloadReadScope::OverloadReadScope()
{
    // Scopes may nest: an inner one finds the memory already set, owns nothing and shares what the
    // outer one has read.
    if (!t_memory) {
        owned = std::make_unique<Memory>();
        t_memory = owned.get();
    }
}

OverloadReadScope::~OverloadReadScope()
{
    // Only the scope that made the memory clears the pointer, and does so before `owned` is
    // destroyed. As the pointer is per thread, a scope has to end on the thread it began on.
    if (owned)
        t_memory = nullptr;
}

std::shared_ptr<MDLTypeBase> findRememberedType(const std::string& name)
{
    // Null means either that no scope is open or that the name hasn't been remembered; callers
    // have to look the type up themselves in both cases.
    if (!t_memory)
        return nullptr;
    const auto found = t_memory->types.find(name);
    return found == t_memory->types.end() ? nullptr : found->second;
}

void rememberType(const std::string& name, const std::shared_ptr<MDLTypeBase>& type)
{
    // The first type stored under a name stays for the whole scope, as emplace doesn't replace. A
    // null isn't stored, so a failed lookup can be tried again.
    if (t_memory && type)
        t_memory->types.emplace(name, type);
}

std::shared_ptr<FunctionDefinition> getFirstOverload(const FunctionDefinition& definition)
{
    const MDLModule::SPtr module = moduleOf(definition);
    if (!module)
        return nullptr;
    // No filter and no visibility test: this is the first overload in the module's order, even if
    // it is hidden.
    const MDLModule::FunctionList overloads = module->findOverloads(definition);
    return overloads.empty() ? nullptr : overloads.front();
}

std::shared_ptr<FunctionDefinition> findFunctionDefinition(Context* context, const std::string& signature)
{
    if (!context)
        return nullptr;
    // An exact match is returned without looking at its visibility; only the fallback below
    // insists on a visible overload.
    if (const auto functions = context->getFunctionDefinitionMgr())
        if (auto exact = functions->getFunctionDefinitionBySignature(signature))
            return exact;
    const auto modules = context->getMDLModuleMgr();
    const MDLModule::SPtr module = modules ? modules->getModule(getModuleDBName(signature)) : nullptr;
    if (!module)
        return nullptr;
    OverloadFilter filter;
    filter.checkParameterCount = true;
    // The fallback compares the number of parameters, not their types: if "f(int)" doesn't exist,
    // a visible "f(float)" is accepted.
    filter.parameterCount = static_cast<std::uint64_t>(getSignatureParameterCount(signature));
    MDLModule::FunctionList overloads = module->findOverloads(signature, filter);
    if (overloads.empty())
        overloads = module->findOverloads(toDBName(removeSignature(signature)), filter);
    for (const auto& overload : overloads)
        if (readSignature(context, *overload, false).visible)
            return overload;
    return nullptr;
}

std::string buildInstanceSignature(Context* context, const FunctionDefinition& definition, const std::string& typeName)
{
    const Signature signature = readSignature(context, definition, false);
    const std::string simple = getSimpleName(definition.getDBName());
    // Also taken when the definition could not be read, as its parameter list is then empty.
    if (signature.parameters.empty())
        return simple;
    // One open argument per parameter, so the deduction returns just the types that follow from
    // the definition itself.
    ArgumentTypeList arguments(signature.parameters.size());
    FunctionDefinitionList matches;
    std::shared_ptr<MDLTypeBase> result;
    deduceFunctionTypes(context, matches, definition, arguments, result, false);
    std::string text = getSimpleNameWithoutSignature(definition.getDBName()) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ",";
        // An argument still open is written as the placeholder "<0>", which the next lines replace
        // by `typeName`. For the ternary operator the deduction gives {bool, open, open}, so with
        // `color` the parameter list becomes "(bool,color,color)". A parameter type named "<0>[]"
        // becomes "color[]".
        const std::string name = arguments[i] ? getSimpleName(arguments[i]->getName()) : std::string("<0>");
        if (name == "<0>[]")
            text += typeName + "[]";
        else if (name == "<0>")
            text += typeName;
        else
            text += name;
    }
    return text + ")";
}

} // namespace Zelk::IRay
