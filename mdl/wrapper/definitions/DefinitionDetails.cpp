#include "mdl/wrapper/definitions/DefinitionDetails.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

DefinitionDetails DefinitionDetails::read(Context* context, const std::string& dbName)
{
    DefinitionDetails details;
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        if (!transaction)
            return details;
        const mi::base::Handle<const nl::IDefinition_base> definition(
            transaction->access<nl::IDefinition_base>(dbName.c_str()));
        if (!definition)
            return details;
        details.valid = true;
        details.exported = definition->is_exported();
        const mi::base::Handle<const nl::IFunction_definition> function(
            definition->get_interface<nl::IFunction_definition>());
        if (function) {
            details.fieldAccess = function->get_semantic() == nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS;
            details.arrayConstructor =
                function->get_semantic() == nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR;
        }
        const mi::base::Handle<const nl::IType> returnType(definition->get_return_type());
        details.returnType = MDLTypeFactory(context).fromSDKType(returnType.get());
    }
    // The controllers read the database in transactions of their own.
    details.annotations = AnnotationsController::create(context, dbName);
    details.parameters = std::make_shared<ParametersController>(context, dbName);
    return details;
}

std::vector<std::shared_ptr<Type>> readModuleTypes(Context* context, const std::string& moduleDBName)
{
    std::vector<std::shared_ptr<Type>> types;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    if (!transaction)
        return types;
    const mi::base::Handle<const nl::IModule> module(transaction->access<nl::IModule>(moduleDBName.c_str()));
    const mi::base::Handle<const nl::IType_list> list(module ? module->get_types() : nullptr);
    const MDLTypeFactory factory(context);
    for (mi::Size i = 0; list && i < list->get_size(); ++i) {
        const mi::base::Handle<const nl::IType> type(list->get_type(i));
        types.push_back(factory.fromSDKType(type.get()));
    }
    return types;
}

} // namespace Zelk::IRay
