#include "mdl/wrapper/generation/MaterialPresets.h"

#include "mdl/wrapper/annotations/AnnotationLookup.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/MDLLogMgr.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/modules/ModuleCreationFailure.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlElements.h>

#include <algorithm>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

std::string presetName(std::string name)
{
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Logs the runtime's answer; false when the presets were refused.
bool reportVariantCreation(Context* context, int code, const std::string& moduleName)
{
    if (code == 0)
        context->log("Success(module was actually created with the presets as its only material definitions).", 0);
    else if (code == 1)
        context->log("Success (module exists already, creation was skipped).", 0);
    logModuleCreationFailure(context, code, "the module '" + moduleName + "'");
    return code >= 0;
}

// Fills one "Variant_data" element; false when the instance is not in the database.
bool fillVariant(IRayContext* context, nl::ITransaction* transaction, nl::IExpression_factory* expressions,
                 mi::IStructure& variant, const PresetToCreate& preset)
{
    const std::string element = preset.instance->getDBName();
    const mi::base::Handle<const nl::ICall_base> call(transaction->access<nl::ICall_base>(element.c_str()));
    if (!call)
        return false;
    std::string prototype;
    mi::base::Handle<nl::IAnnotation_block> annotations;
    if (const mi::base::Handle<const nl::IFunction_call> function(call->get_interface<nl::IFunction_call>()); function) {
        prototype = toDBName(function->get_function_definition());
        const mi::base::Handle<const nl::IAnnotation_block> own(
            getAnnotationBlock(transaction, DefinitionAnnotations, prototype, {}));
        annotations = mi::base::Handle<nl::IAnnotation_block>(
            createAnnotationBlock(context, transaction, expressions, annotationsFromSDK(context, own.get())));
    } else if (const mi::base::Handle<const nl::IMaterial_instance> material(call->get_interface<nl::IMaterial_instance>());
               material) {
        prototype = toDBName(material->get_material_definition());
    } else {
        return false;
    }
    nl::IFactory* factory = context->getFactory();
    const mi::base::Handle<mi::IString> name(factory->create<mi::IString>("String"));
    name->set_c_str(presetName(preset.name).c_str());
    variant.set_value("variant_name", name.get());
    const mi::base::Handle<mi::IString> prototypeName(factory->create<mi::IString>("String"));
    prototypeName->set_c_str(prototype.c_str());
    variant.set_value("prototype_name", prototypeName.get());
    const mi::base::Handle<const nl::IExpression_list> arguments(call->get_arguments());
    const mi::base::Handle<nl::IExpression_list> defaults(arguments ? expressions->clone(arguments.get()) : nullptr);
    if (variant.set_value("defaults", defaults.get()) == 0 && annotations)
        variant.set_value("annotations", annotations.get());
    return true;
}

} // namespace

std::vector<std::shared_ptr<MaterialPreset>> createMaterialPresets(Context* context, const std::string& moduleDBName,
                                                                   const std::list<PresetToCreate>& presets)
{
    std::vector<std::shared_ptr<MaterialPreset>> result(presets.size());
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    const auto modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!sdkContext || !modules || !sdkContext->getFactory() || !sdkContext->getMdlFactory())
        return result;
    {
        TransactionGuard transaction = context->createTransaction();
        const auto expressions = sdkContext->createExpressionFactory(transaction.get());
        const mi::base::Handle<mi::IArray> variants(sdkContext->getFactory()->create<mi::IArray>(
            ("Variant_data[" + std::to_string(presets.size()) + "]").c_str()));
        if (!variants || !expressions)
            return result;
        mi::Size k = 0;
        for (const PresetToCreate& preset : presets) {
            const mi::Size index = k++;
            if (!preset.instance || preset.name.empty())
                continue;
            const mi::base::Handle<mi::IStructure> variant(variants->get_element<mi::IStructure>(index));
            if (variant)
                fillVariant(sdkContext, transaction.get(), expressions.get(), *variant, preset);
        }
        const mi::base::Handle<nl::IMdl_execution_context> executionContext(
            sdkContext->getMdlFactory()->create_execution_context());
        const int code = sdkContext->getMdlFactory()->create_variants(
            transaction.get(), stripMdlPrefix(moduleDBName).c_str(), variants.get(), executionContext.get());
        const bool created = reportVariantCreation(context, code, moduleDBName);
        // The refusal's errors, or what the created module leaves out.
        if (const auto logger = std::dynamic_pointer_cast<LoggerPrivate>(context->getLogger()))
            logger->logMessages(executionContext.get(), created);
        if (!created) {
            transaction.abort = true;
            return result;
        }
    }
    const auto module = modules->getModule(moduleDBName);
    if (!module)
        return result;
    std::size_t k = 0;
    for (const PresetToCreate& preset : presets) {
        const auto definition = module->getMaterialDefinition(moduleDBName + "::" + presetName(preset.name));
        if (definition)
            result[k] = std::make_shared<MaterialPreset>(MaterialPreset{context, module, definition});
        ++k;
    }
    return result;
}

} // namespace Zelk::IRay
