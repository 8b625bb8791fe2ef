#include "mdl/wrapper/generation/GeneratedMDLModule.h"

#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/generation/Identifiers.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/LogMgr.h"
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
        std::shared_ptr<Data> current;
        if (!parameter.owner || !parameter.owner->getParameterValue(parameter.argumentName, current) || !current) {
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
        if (parameter.owner->setParameterValue(parameter.argumentName, MDLCall::create(selector->getDBName())))
            rewirings.push_back({parameter.owner, parameter.argumentName, current});
        else
            refuse(parameter, "its argument '" + parameter.argumentName + "' does not take the selector call");
    }
    bindings.sort(uiOrderLess);
    return bindings;
}

void restore(std::vector<Rewiring>& rewirings)
{
    for (auto rewiring = rewirings.rbegin(); rewiring != rewirings.rend(); ++rewiring)
        rewiring->owner->setParameterValue(rewiring->argumentName, rewiring->value);
    rewirings.clear();
}

// The materials' annotations move into the result, and their exposed parameters go once bound.
std::list<GeneratedMaterial> buildMaterials(Context* context, std::list<MaterialToGenerate>& materials,
                                            std::vector<Rewiring>& rewirings, int& unbound)
{
    std::list<GeneratedMaterial> generated;
    // Found once: the lookup by semantic walks every loaded definition.
    const auto functions = context->getFunctionDefinitionMgr();
    const auto ternary = functions ? functions->getTernaryOperator() : nullptr;
    for (MaterialToGenerate& material : materials) {
        generated.push_back({material.instance, material.name,
                             bindExposedParameters(context, ternary, material, rewirings, unbound),
                             std::move(material.annotations)});
        // The bindings and rewirings hold what the module needs of them: one entry per input
        // an exposed constant feeds is a few hundred bytes, and a package's entries were held
        // through the check beside the module.
        material.exposedParameters.clear();
    }
    // How many materials hold each name now, so that a module of many materials checks a
    // name without a walk over all of them.
    std::unordered_map<std::string, int> holders;
    for (const GeneratedMaterial& material : generated)
        ++holders[material.name];
    for (GeneratedMaterial& material : generated) {
        std::string candidate = toMaterialName(material.name);
        const auto taken = [&](const std::string& name) {
            const auto found = holders.find(name);
            return found != holders.end() && found->second > (name == material.name ? 1 : 0);
        };
        for (int counter = 1; taken(candidate); ++counter) {
            candidate += '_';
            candidate += std::to_string(counter);
        }
        if (candidate != material.name) {
            // The name rule is documented behaviour: information, not a warning.
            context->log("Fix material name from '" + material.name + "' to '" + candidate + "'", 0);
            --holders[material.name];
            ++holders[candidate];
            material.name = candidate;
        }
    }
    return generated;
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
                missed("Fail to find Parameter Path from Direct Call");
            }
        }
        return true;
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

// Runs its function when the runtime has printed the module's text.
class PrintedListener final : public mi::base::Interface_implement<nl::IMdl_module_printed_listener>
{
public:
    explicit PrintedListener(std::function<void()> run) : run(std::move(run)) {}
    void module_printed() override
    {
        if (run)
            std::exchange(run, {})();
    }

private:
    std::function<void()> run;
};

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

int createModule(IRayContext* context, const std::string& moduleDBName, std::list<GeneratedMaterial>& generated,
                 const std::function<void()>& printed, std::string* compileError)
{
    const TransactionGuard transaction = context->createTransaction();
    nl::IFactory* factory = context->getFactory();
    if (!transaction || !factory || !context->getMdlFactory())
        return GenerateDataFailed;
    const auto expressions = context->createExpressionFactory(transaction.get());
    const auto materials = create<mi::IArray>(factory, "Material_data[" + std::to_string(generated.size()) + "]");
    if (!materials || !expressions)
        return GenerateDataFailed;
    mi::Size index = 0;
    for (GeneratedMaterial& material : generated) {
        const int result = fillMaterial(context, transaction.get(), expressions.get(), *materials, index++, material);
        if (result != GenerateSucceeded)
            return result;
        // The runtime's annotation blocks hold them now.
        material.annotations = AnnotationList();
        for (ParameterBinding& parameter : material.parameters)
            parameter.annotations = AnnotationList();
    }
    const mi::base::Handle<nl::IMdl_execution_context> executionContext(
        context->getMdlFactory()->create_execution_context());
    if (printed && executionContext) {
        const mi::base::Handle<nl::IMdl_module_printed_listener> listener(new PrintedListener(printed));
        executionContext->set_interface_option("module_printed_listener", listener.get());
    }
    const int code = context->getMdlFactory()->create_materials(transaction.get(), stripMdlPrefix(moduleDBName).c_str(),
                                                                materials.get(), executionContext.get());
    if (code < 0) {
        if (const auto logger = std::dynamic_pointer_cast<LoggerPrivate>(context->getLogger()))
            logger->logMessages(executionContext.get());
        if (compileError)
            *compileError = firstCompileError(executionContext.get());
        // The module's own name is made up; its materials are what the user knows.
        std::string names;
        for (const GeneratedMaterial& material : generated)
            names += (names.empty() ? "'" : ", '") + material.name + "'";
        logModuleCreationFailure(context, code, "the module of the material(s) " + names);
        return GenerateExportFailed;
    }
    return GenerateSucceeded;
}

} // namespace

std::string toMaterialName(const std::string& name)
{
    return toIdentifier(name, "material");
}

std::list<GeneratedMaterial> buildGeneratedMaterials(Context* context, const std::list<MaterialToGenerate>& materials)
{
    std::vector<Rewiring> rewirings;
    int unbound = 0;
    std::list<MaterialToGenerate> request = materials;
    return buildMaterials(context, request, rewirings, unbound);
}

int generateMDLModule(Context* context, std::shared_ptr<MDLModule>& module, std::list<MaterialToGenerate> materials,
                      const std::function<void()>& printed, std::string* compileError)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    const auto database = context ? context->getDatabase() : nullptr;
    const auto modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!sdkContext || !database || !modules)
        return GenerateDataFailed;
    std::vector<Rewiring> rewirings;
    int unbound = 0;
    std::list<GeneratedMaterial> generated = buildMaterials(context, materials, rewirings, unbound);
    const std::string moduleDBName = database->generateUniqueName("mdl::generated_mdl_module");
    // The rewired owners go with the caller's calls: nothing is left to restore.
    const auto letCallsGo = [&] {
        rewirings.clear();
        materials.clear();
        for (GeneratedMaterial& material : generated) {
            material.instance.reset();
            material.parameters.clear();
        }
        printed();
    };
    const int result = unbound > 0 ? GenerateParametersFailed
                                   : createModule(sdkContext, moduleDBName, generated,
                                                  printed ? std::function<void()>(letCallsGo) : std::function<void()>(), compileError);
    restore(rewirings);
    if (result != GenerateSucceeded)
        return result;
    // The new module is visible to the module manager once its transaction has ended.
    module = modules->getModule(moduleDBName);
    return module ? GenerateSucceeded : GenerateExportFailed;
}

} // namespace Zelk::IRay
