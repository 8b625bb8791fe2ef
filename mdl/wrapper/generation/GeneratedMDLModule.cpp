#include "mdl/wrapper/generation/GeneratedMDLModule.h"

#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/generation/Identifiers.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/MDLLogMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/modules/ModuleCreationFailure.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlElements.h>

#include <algorithm>
#include <regex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

const std::string uiOrderAnnotation = "mdl::anno::ui_order(int)";
const std::string selectorArgument = "true_exp";

// An owner argument rewired to a selector call, put back when the module is made: the
// selector calls leave the database with their wrappers, and the evaluated graph must not
// keep references to them.
struct Rewiring
{
    std::shared_ptr<DefinitionInstance> owner;
    std::string argumentName;
    std::shared_ptr<Data> value;
};

const std::shared_ptr<Data>* uiOrderOf(const ParameterBinding& binding)
{
    for (const AnnotationDesc& annotation : binding.annotations)
        if (annotation.name == uiOrderAnnotation && !annotation.arguments.empty())
            return &annotation.arguments.front().value;
    return nullptr;
}

// Without ui_order first (in exposed order), then by ui_order ascending.
bool uiOrderLess(const ParameterBinding& left, const ParameterBinding& right)
{
    const auto* leftOrder = uiOrderOf(left);
    const auto* rightOrder = uiOrderOf(right);
    if (!leftOrder || !rightOrder)
        return !leftOrder && rightOrder;
    const auto leftValue = std::dynamic_pointer_cast<MDLInteger>(*leftOrder);
    const auto rightValue = std::dynamic_pointer_cast<MDLInteger>(*rightOrder);
    return (leftValue ? leftValue->getValue() : 0) < (rightValue ? rightValue->getValue() : 0);
}

// An exposed parameter that cannot be bound would leave its argument a constant of the
// material: it is logged and counted in unbound, and the caller refuses the material.
std::list<ParameterBinding> bindExposedParameters(Context* context, const std::shared_ptr<FunctionDefinition>& ternary,
                                                  MaterialToGenerate& material, std::vector<Rewiring>& rewirings,
                                                  int& unbound)
{
    std::list<ParameterBinding> bindings;
    const auto refuse = [&](const ExposedParameter& parameter, const std::string& why) {
        context->log("Material '" + material.name + "': the exposed parameter '" + parameter.name + "' cannot be bound: " + why, 2);
        ++unbound;
    };
    for (ExposedParameter& parameter : material.exposedParameters) {
        if (!ternary) {
            refuse(parameter, "no ternary operator is loaded");
            continue;
        }
        const std::shared_ptr<Data> current =
            parameter.owner ? parameter.owner->getParameterValue(parameter.argumentName) : nullptr;
        if (!current) {
            refuse(parameter, "its argument '" + parameter.argumentName + "' cannot be read");
            continue;
        }
        const auto bound = std::find_if(bindings.begin(), bindings.end(),
                                        [&](const ParameterBinding& binding) { return binding.name == parameter.name; });
        std::shared_ptr<DefinitionInstance> selector;
        if (bound != bindings.end()) {
            selector = bound->instance;
        } else {
            selector = DefinitionInstance::createWithArguments(context, ternary, {MDLBoolean::create(true), current, current});
            if (!selector || !selector->getParametersController()) {
                refuse(parameter, "its selector call cannot be made");
                continue;
            }
            AnnotationList annotations = std::move(parameter.annotations);
            if (parameter.displayOrder)
                annotations.push_back({uiOrderAnnotation, {{"order", MDLInteger::create(*parameter.displayOrder)}}});
            bindings.push_back({parameter.name, selector, selectorArgument, {}, std::move(annotations), parameter.enforceUniform});
        }
        ArgumentRefusal refusal;
        if (parameter.owner->setParameterValue(parameter.argumentName, MDLCall::create(selector->getDBName()),
                                               &refusal))
            rewirings.push_back({parameter.owner, parameter.argumentName, current});
        else
            refuse(parameter,
                   "its argument '" + parameter.argumentName + "' does not take the selector call: " + refusal.reason);
    }
    bindings.sort(uiOrderLess);
    return bindings;
}

void restore(std::vector<Rewiring>& rewirings)
{
    // Each value is the one the argument held before its rewiring: it takes it back.
    for (auto rewiring = rewirings.rbegin(); rewiring != rewirings.rend(); ++rewiring)
        (void)rewiring->owner->setParameterValue(rewiring->argumentName, rewiring->value);
    rewirings.clear();
}

// Distinct material names, in order: a name taken by an earlier or a later material gets the
// first free "_<n>"; each rename is logged.
void fixMaterialNames(Context* context, std::vector<std::string>& names)
{
    // How many materials hold each name now, so that a module of many materials checks a
    // name without a walk over all of them.
    std::unordered_map<std::string, int> holders;
    for (const std::string& name : names)
        ++holders[name];
    for (std::string& name : names) {
        std::string candidate = toMaterialName(name);
        const auto taken = [&](const std::string& other) {
            const auto found = holders.find(other);
            return found != holders.end() && found->second > (other == name ? 1 : 0);
        };
        for (int counter = 1; taken(candidate); ++counter) {
            candidate += '_';
            candidate += std::to_string(counter);
        }
        if (candidate != name) {
            // The name rule is documented behaviour: information, not a warning.
            context->log("Fix material name from '" + name + "' to '" + candidate + "'", 0);
            --holders[name];
            ++holders[candidate];
            name = candidate;
        }
    }
}

// Places the exposed parameters in a material's call tree. One walk from the prototype finds
// the first path (depth first, arguments in order) to every call, and each binding takes the
// path of its instance. A tree with calls the walk cannot follow is walked again once per
// binding, logging what it misses each time, as its own search per binding always did.
class ParameterCollector
{
public:
    ParameterCollector(Context* context, nl::ITransaction* transaction) : context(context), transaction(transaction) {}

    void collect(const std::string& prototype, const std::list<ParameterBinding>& bindings)
    {
        std::unordered_map<std::string, std::string> firstPaths;
        bool followed = true;
        walk(prototype, {}, nullptr, [&](const std::string& element, const std::string& path) {
            // A call met again has its calls recorded already: the first path is kept.
            return firstPaths.emplace(element, path).second;
        }, followed);
        if (followed) {
            for (const ParameterBinding& binding : bindings) {
                const auto found = firstPaths.find(binding.instance->getDBName());
                if (found != firstPaths.end())
                    place(binding, found->second);
            }
            return;
        }
        for (const ParameterBinding& binding : bindings) {
            const std::string instance = binding.instance->getDBName();
            walk(prototype, {}, context, [&](const std::string& element, const std::string& path) {
                if (element != instance)
                    return true;
                place(binding, path);
                return false;
            }, followed);
        }
    }

    // Later entries of a name taken before get "_<n>", n counting every renamed entry.
    std::list<ParameterBinding> takeCollected()
    {
        std::unordered_set<std::string> taken;
        int renamed = 0;
        for (ParameterBinding& entry : collected) {
            if (!taken.insert(entry.name).second) {
                entry.name += '_';
                entry.name += std::to_string(++renamed);
            }
        }
        return std::move(collected);
    }

private:
    // Depth first through the call arguments from element: visit(element, path) for each call
    // reached, descending only when it returns true. Each call that cannot be followed clears
    // followed and is logged to the logger when there is one; false for an element that is
    // not a call or has no arguments.
    template <class Visit>
    bool walk(const std::string& element, const std::string& path, Context* logger, const Visit& visit, bool& followed)
    {
        const mi::base::Handle<const nl::ICall_base> call(transaction->access<nl::ICall_base>(element.c_str()));
        if (!call)
            return false;
        if (!visit(element, path))
            return true;
        const mi::base::Handle<const nl::IExpression_list> arguments(call->get_arguments());
        if (!arguments)
            return false;
        const auto missed = [&](const std::string& text) {
            followed = false;
            if (logger)
                logger->log(text, 1);
        };
        for (mi::Size i = 0; i < arguments->get_size(); ++i) {
            const mi::base::Handle<const nl::IExpression> argument(arguments->get_expression(i));
            if (!argument)
                continue;
            if (argument->get_kind() == nl::IExpression::EK_CALL) {
                const mi::base::Handle<const nl::IExpression_call> reference(
                    argument->get_interface<nl::IExpression_call>());
                const std::string called = reference ? reference->get_call() : "";
                if (transaction->get_element_type(called.c_str()) == 0) {
                    missed("Called Database Element '" + called + "' not found");
                    continue;
                }
                const std::string name = arguments->get_name(i);
                if (!walk(called, path.empty() ? name : path + "." + name, logger, visit, followed))
                    missed("Fail to find Parameter Path from Call");
            } else if (argument->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
                // A direct call is an expression held inside its caller (a definition's default,
                // say), so nothing beneath it has a path an argument can take. It holds constants
                // and direct calls only, unless a call of a database element was put into it:
                // that one could be an exposed parameter the walk cannot reach.
                const std::string name = arguments->get_name(i);
                if (const std::string called = callBeneath(argument.get()); !called.empty())
                    missed("The argument '" + (path.empty() ? name : path + "." + name) + "' of '" + element +
                           "' is a direct call that holds the call '" + called +
                           "': the exposed parameters beneath it are not placed");
            }
        }
        return true;
    }

    // The first call of a database element inside a direct call's arguments, empty when none.
    // The arguments are a graph (a default's value shared by several calls): each expression
    // is looked into once (`seen`), not once per path, of which there may be exponentially many.
    static std::string callBeneath(const nl::IExpression* expression)
    {
        std::unordered_set<const nl::IExpression*> seen;
        return callBeneath(expression, seen);
    }

    static std::string callBeneath(const nl::IExpression* expression, std::unordered_set<const nl::IExpression*>& seen)
    {
        if (!seen.insert(expression).second)
            return {};
        if (expression->get_kind() == nl::IExpression::EK_CALL) {
            const mi::base::Handle<const nl::IExpression_call> reference(expression->get_interface<nl::IExpression_call>());
            return reference && reference->get_call() ? reference->get_call() : "?";
        }
        if (expression->get_kind() != nl::IExpression::EK_DIRECT_CALL)
            return {};
        const mi::base::Handle<const nl::IExpression_direct_call> call(expression->get_interface<nl::IExpression_direct_call>());
        const mi::base::Handle<const nl::IExpression_list> arguments(call ? call->get_arguments() : nullptr);
        for (mi::Size i = 0; arguments && i < arguments->get_size(); ++i) {
            const mi::base::Handle<const nl::IExpression> argument(arguments->get_expression(i));
            if (std::string called = argument ? callBeneath(argument.get(), seen) : std::string(); !called.empty())
                return called;
        }
        return {};
    }

    // The binding at the call's path, unless its argument was placed before.
    void place(const ParameterBinding& binding, const std::string& path)
    {
        if (!placed.emplace(binding.instance.get(), binding.argumentName).second)
            return;
        ParameterBinding entry = binding;
        entry.path = path.empty() ? binding.argumentName : path + "." + binding.argumentName;
        collected.push_back(std::move(entry));
    }

    Context* context;
    nl::ITransaction* transaction;
    std::list<ParameterBinding> collected;
    std::set<std::pair<const DefinitionInstance*, std::string>> placed;
};

template <class T>
mi::base::Handle<T> create(nl::IFactory* factory, const std::string& typeName)
{
    return mi::base::Handle<T>(factory->create<T>(typeName.c_str()));
}

void setString(nl::IFactory* factory, mi::IStructure& structure, const char* member, const std::string& text)
{
    const auto value = create<mi::IString>(factory, "String");
    value->set_c_str(text.c_str());
    structure.set_value(member, value.get());
}

// Fills element index of the "Material_data" array; a result code, 0 when filled.
int fillMaterial(IRayContext* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                 mi::IArray& materials, mi::Size index, const GeneratedMaterial& material)
{
    nl::IFactory* factory = context->getFactory();
    const std::string prototype = material.instance ? material.instance->getDBName() : std::string();
    if (prototype.empty() || !transaction->get_element_type(prototype.c_str()))
        return GenerateParametersFailed;
    ParameterCollector collector(context, transaction);
    collector.collect(prototype, material.parameters);
    const std::list<ParameterBinding> parameters = collector.takeCollected();
    // A binding the search cannot reach would leave its argument a constant: refuse the material.
    for (const ParameterBinding& binding : material.parameters) {
        const bool placed = std::any_of(parameters.begin(), parameters.end(), [&](const ParameterBinding& entry) {
            return entry.instance == binding.instance && entry.argumentName == binding.argumentName;
        });
        if (!placed) {
            context->log("Material '" + material.name + "': the exposed parameter '" + binding.name
                             + "' cannot be placed in its argument tree",
                         2);
            return GenerateParametersFailed;
        }
    }

    const mi::base::Handle<mi::IStructure> data(materials.get_element<mi::IStructure>(index));
    if (!data)
        return GenerateDataFailed;
    setString(factory, *data, "material_name", material.name);
    setString(factory, *data, "prototype_name", prototype);
    const auto parameterData = create<mi::IArray>(factory, "Parameter_data[" + std::to_string(parameters.size()) + "]");
    if (!parameterData) {
        context->log("Fail to instanciate IRay Data", 1);
        return GenerateDataFailed;
    }
    mi::Size j = 0;
    for (const ParameterBinding& parameter : parameters) {
        const mi::base::Handle<mi::IStructure> entry(parameterData->get_element<mi::IStructure>(j++));
        if (!entry)
            return GenerateDataFailed;
        setString(factory, *entry, "path", parameter.path);
        setString(factory, *entry, "name", parameter.name);
        const auto uniform = create<mi::IBoolean>(factory, "Boolean");
        uniform->set_value(parameter.enforceUniform);
        entry->set_value("enforce_uniform", uniform.get());
        const mi::base::Handle<nl::IAnnotation_block> block(
            createAnnotationBlock(context, transaction, expressions, parameter.annotations));
        entry->set_value("annotations", block.get());
    }
    data->set_value("parameters", parameterData.get());
    const mi::base::Handle<nl::IAnnotation_block> block(
        createAnnotationBlock(context, transaction, expressions, material.annotations));
    data->set_value("annotations", block.get());
    return GenerateSucceeded;
}

// The first error of a module that does not compile, without its position in the module, whose
// made-up name the user does not know.
std::string firstCompileError(const nl::IMdl_execution_context* executionContext)
{
    if (!executionContext || executionContext->get_error_messages_count() == 0)
        return {};
    const mi::base::Handle<const mi::neuraylib::IMessage> message(executionContext->get_error_message(0));
    const std::string text = message && message->get_string() ? message->get_string() : "";
    static const std::regex position(R"(^\S*\(\d+,\d+\): )");
    return std::regex_replace(text, position, "", std::regex_constants::format_first_only);
}

} // namespace

struct MaterialModuleGeneration::State
{
    Context* context = nullptr;
    IRayContext* sdkContext = nullptr;
    std::string moduleDBName;
    std::vector<std::string> names;
    std::size_t next = 0;
    // Found once: the lookup by semantic walks every loaded definition.
    std::shared_ptr<FunctionDefinition> ternary;
    mi::base::Handle<nl::IMdl_materials_draft> draft;
    mi::base::Handle<nl::IMdl_execution_context> executionContext;
    int result = GenerateSucceeded;

    // What the runtime refused: its messages, and the materials the user knows by name (the
    // module's own is made up).
    int refused(int code, std::string* compileError)
    {
        if (const auto logger = std::dynamic_pointer_cast<LoggerPrivate>(context->getLogger()))
            logger->logMessages(executionContext.get());
        if (compileError)
            *compileError = firstCompileError(executionContext.get());
        std::string listed;
        for (const std::string& name : names)
            listed += (listed.empty() ? "'" : ", '") + name + "'";
        logModuleCreationFailure(context, code, "the module of the material(s) " + listed);
        return GenerateExportFailed;
    }
    int print(const GeneratedMaterial& material);
};

int MaterialModuleGeneration::State::print(const GeneratedMaterial& material)
{
    const TransactionGuard transaction = sdkContext->createTransaction();
    nl::IFactory* factory = sdkContext->getFactory();
    if (!transaction || !factory || !draft || !executionContext)
        return GenerateDataFailed;
    const auto expressions = sdkContext->createExpressionFactory(transaction.get());
    const auto materials = create<mi::IArray>(factory, "Material_data[1]");
    if (!materials || !expressions)
        return GenerateDataFailed;
    if (const int filled = fillMaterial(sdkContext, transaction.get(), expressions.get(), *materials, 0, material);
        filled != GenerateSucceeded)
        return filled;
    const mi::base::Handle<const mi::IStructure> data(materials->get_element<mi::IStructure>(0));
    const int code = draft->add_material(transaction.get(), data.get(), executionContext.get());
    return code < 0 ? refused(code, nullptr) : GenerateSucceeded;
}

MaterialModuleGeneration::MaterialModuleGeneration(Context* context, std::vector<std::string> names)
    : state(std::make_unique<State>())
{
    state->context = context;
    state->sdkContext = dynamic_cast<IRayContext*>(context);
    const auto database = context ? context->getDatabase() : nullptr;
    if (!state->sdkContext || !database || !context->getMDLModuleMgr() || !state->sdkContext->getMdlFactory()) {
        state->result = GenerateDataFailed;
        return;
    }
    fixMaterialNames(context, names);
    state->names = std::move(names);
    const auto functions = context->getFunctionDefinitionMgr();
    state->ternary = functions ? functions->getTernaryOperator() : nullptr;
    state->moduleDBName = database->generateUniqueName("mdl::generated_mdl_module");
    std::vector<const char*> simpleNames;
    for (const std::string& name : state->names)
        simpleNames.push_back(name.c_str());
    nl::IMdl_factory* mdlFactory = state->sdkContext->getMdlFactory();
    state->draft = mi::base::Handle<nl::IMdl_materials_draft>(mdlFactory->create_materials_draft(
        stripMdlPrefix(state->moduleDBName).c_str(), simpleNames.data(), simpleNames.size()));
    state->executionContext = mi::base::Handle<nl::IMdl_execution_context>(mdlFactory->create_execution_context());
}

MaterialModuleGeneration::~MaterialModuleGeneration() = default;

int MaterialModuleGeneration::add(MaterialToGenerate material)
{
    State& s = *state;
    if (!s.sdkContext)
        return s.result;
    std::vector<Rewiring> rewirings;
    int unbound = 0;
    GeneratedMaterial generated{material.instance, s.next < s.names.size() ? s.names[s.next] : material.name,
                                bindExposedParameters(s.context, s.ternary, material, rewirings, unbound),
                                std::move(material.annotations)};
    ++s.next;
    if (s.result == GenerateSucceeded)
        s.result = unbound > 0 ? GenerateParametersFailed : s.print(generated);
    // The module's text holds the selector calls now: they go with the material's bindings.
    restore(rewirings);
    return s.result;
}

void MaterialModuleGeneration::skip()
{
    ++state->next;
}

int MaterialModuleGeneration::finish(std::shared_ptr<MDLModule>& module, std::string* compileError)
{
    State& s = *state;
    if (s.result != GenerateSucceeded)
        return s.result;
    {
        const TransactionGuard transaction = s.sdkContext->createTransaction();
        if (!transaction || !s.draft)
            return s.result = GenerateDataFailed;
        if (const int code = s.draft->create_module(transaction.get(), s.executionContext.get()); code < 0)
            return s.result = s.refused(code, compileError);
    }
    // The new module is visible to the module manager once its transaction has ended.
    module = s.context->getMDLModuleMgr()->getModule(s.moduleDBName);
    return module ? GenerateSucceeded : GenerateExportFailed;
}

std::string toMaterialName(const std::string& name)
{
    return toIdentifier(name, "material");
}

std::list<GeneratedMaterial> buildGeneratedMaterials(Context* context, const std::list<MaterialToGenerate>& materials)
{
    std::vector<Rewiring> rewirings;
    int unbound = 0;
    std::list<MaterialToGenerate> request = materials;
    // Found once: the lookup by semantic walks every loaded definition.
    const auto functions = context->getFunctionDefinitionMgr();
    const auto ternary = functions ? functions->getTernaryOperator() : nullptr;
    std::vector<std::string> names;
    for (const MaterialToGenerate& material : request)
        names.push_back(material.name);
    fixMaterialNames(context, names);
    std::list<GeneratedMaterial> generated;
    auto name = names.begin();
    for (MaterialToGenerate& material : request)
        generated.push_back({material.instance, std::move(*name++),
                             bindExposedParameters(context, ternary, material, rewirings, unbound),
                             std::move(material.annotations)});
    return generated;
}

int generateMDLModule(Context* context, std::shared_ptr<MDLModule>& module, std::list<MaterialToGenerate> materials,
                      std::string* compileError)
{
    std::vector<std::string> names;
    for (const MaterialToGenerate& material : materials)
        names.push_back(material.name);
    MaterialModuleGeneration generation(context, std::move(names));
    // Each material goes once added: a module of many materials never holds all their annotations.
    // Later materials are still added after a failure (their refusals logged); finish answers
    // the first failure.
    while (!materials.empty()) {
        (void)generation.add(std::move(materials.front()));
        materials.pop_front();
    }
    return generation.finish(module, compileError);
}

} // namespace Zelk::IRay
