/*
 * Answers questions about one function or material definition by its database name. The
 * controllers and the return type sit in an Outline that the first question builds through the
 * kind's readOutline(); semantics, a function's module and a material's export flag are read
 * afresh on each call. Database reads go through record.liveContext(), so a wrapper that outlives
 * its context finds no transaction and answers as for a missing element. The destructor of each
 * kind asks for the element's removal, unless elementRemovedWithModule() was called first.
 */
#include "mdl/wrapper/definitions/Definition.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeMgr.h"

#include <mi/MdlRuntime.h>

#include <cstring>
#include <mutex>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// The function definition of the name inside a transaction of its own; null when missing.
class FunctionRead
{
public:
    FunctionRead(Context* context, const std::string& dbName) : transaction(TransactionGuard::ofCurrentScope(context))
    {
        if (transaction)
            function = mi::base::Handle<const nl::IFunction_definition>(
                transaction->access<nl::IFunction_definition>(dbName.c_str()));
    }
    const nl::IFunction_definition* operator->() const { return function.get(); }
    explicit operator bool() const { return function.is_valid_interface(); }
    const nl::IFunction_definition* get() const { return function.get(); }

private:
    // Declared before the handle and so destroyed after it: the element's reference is gone by the
    // time the transaction commits.
    TransactionGuard transaction;
    mi::base::Handle<const nl::IFunction_definition> function;
};

} // namespace

// The weak pointer does not keep the context alive, it only shows when it has gone. A null owner
// gives an empty one, which counts as expired from the start.
Definition::Record::Record(Context* owner, std::string name)
    : context(owner), lifetime(owner ? owner->lifetime() : std::weak_ptr<const void>()), dbName(std::move(name))
{
}

// Stays in place for the wrapper's life once built, so the references that the getters return into
// it are valid as long as the definition.
struct Definition::Outline
{
    // Made at the first question: a context gone by then reads nothing.
    Outline(Context* live, const std::string& dbName)
        : annotations(AnnotationsController::create(live, dbName)),
          returnAnnotations(AnnotationsController::createReturnAnnotations(live, dbName)),
          parameters(std::make_shared<ElementParametersController>(live, dbName))
    {
        // Set before readOutline() runs, so a function that cannot be read still has this
        // controller beside a null type.
        returnDesc.annotations = returnAnnotations;
    }

    std::shared_ptr<AnnotationsController> annotations;
    std::shared_ptr<AnnotationsController> returnAnnotations;
    std::shared_ptr<ElementParametersController> parameters;
    Definition::ReturnDesc returnDesc;
};

Definition::Definition(Context* context, std::string dbName) : record(context, std::move(dbName)) {}

// Defined here because destroying the unique_ptr needs the complete Outline.
Definition::~Definition() = default;

void Definition::elementRemovedWithModule()
{
    removed = true;
}

void Definition::removeElement(int kind) const
{
    if (removed)
        return;
    Context* live = record.liveContext();
    TransactionGuard transaction = live ? live->createTransaction() : TransactionGuard();
    // The kind is compared first, so an element of another kind under this name is left alone. The
    // guard's commit at the end of the scope makes the removal take effect.
    if (transaction && transaction->get_element_type(record.dbName.c_str()) == kind)
        transaction->remove(record.dbName.c_str(), false);
}

const std::string& Definition::getDBName() const
{
    return record.dbName;
}

Context* Definition::getContext() const
{
    return record.liveContext();
}

Definition::Outline& Definition::outline() const
{
    // Threads that ask at the same time wait for one build, and a build that throws is tried again
    // by the next question. readOutline() must not call outline() or a getter based on it, as that
    // would enter the same once_flag again.
    std::call_once(outlined, [this] {
        outlineRecord = std::make_unique<Outline>(record.liveContext(), record.dbName);
        readOutline(*outlineRecord);
    });
    return *outlineRecord;
}

const std::shared_ptr<ElementParametersController>& Definition::getParametersController() const
{
    return outline().parameters;
}

const std::shared_ptr<AnnotationsController>& Definition::getAnnotationsController() const
{
    return outline().annotations;
}

const Definition::ReturnDesc& Definition::getReturnDesc() const
{
    return outline().returnDesc;
}

FunctionDefinition::FunctionDefinition(Context* const& context, std::string dbName) : Definition(context, std::move(dbName)) {}

void FunctionDefinition::readOutline(Outline& outline) const
{
    Context* live = record.liveContext();
    const FunctionRead function(live, record.dbName);
    if (!function)
        return;
    const mi::base::Handle<const nl::IType> returnType(function->get_return_type());
    outline.returnDesc.type = MDLTypeFactory(live).fromSDKType(returnType.get());
    // Written only inside the call_once of outline(); stays false when the function was not found.
    exported = function->is_exported();
}

FunctionDefinition::~FunctionDefinition()
{
    // Runs while the base is still whole, so the record and the removed flag can still be read.
    removeElement(nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
}

bool FunctionDefinition::hasSemantic(int semantic) const
{
    const FunctionRead function(record.liveContext(), record.dbName);
    return function && int(function->get_semantic()) == semantic;
}

std::string FunctionDefinition::getModuleDBName() const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(record.liveContext());
    if (!transaction)
        return {};
    const nl::Definition_wrapper definition(transaction.get(), record.dbName.c_str(), nullptr);
    const mi::Sint32 kind = definition.get_element_type();
    // Both kinds are accepted here, so a material definition under this name also gets its module;
    // any other element gives an empty name.
    if (kind != nl::ELEMENT_TYPE_FUNCTION_DEFINITION && kind != nl::ELEMENT_TYPE_MATERIAL_DEFINITION)
        return {};
    // Belongs to the definition, so it is turned into a string of its own before the transaction
    // ends.
    const char* module = definition.get_module();
    return module ? toDBName(module) : std::string();
}

bool FunctionDefinition::isExported() const
{
    // Must come before the flag is read, since readOutline() fills it in. Later calls return the
    // stored value without reading the database.
    outline();
    return exported;
}

bool FunctionDefinition::isArrayConstructor() const
{
    const FunctionRead function(record.liveContext(), record.dbName);
    return isArrayConstructorName(function.get());
}

bool FunctionDefinition::isCastOperator() const
{
    return hasSemantic(nl::IFunction_definition::DS_CAST);
}

bool FunctionDefinition::isArrayIndexOperator() const
{
    return hasSemantic(nl::IFunction_definition::DS_ARRAY_INDEX);
}

bool FunctionDefinition::isTernaryOperator() const
{
    return hasSemantic(nl::IFunction_definition::DS_TERNARY);
}

bool FunctionDefinition::isFieldAccess() const
{
    return hasSemantic(nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS);
}

bool FunctionDefinition::isArrayLengthOperator() const
{
    return hasSemantic(nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_LENGTH);
}

bool FunctionDefinition::hasDynamicParameterTypes() const
{
    // Each check opens a transaction of its own and the first true one ends the chain, so a plain
    // function costs five reads.
    return isCastOperator() || isTernaryOperator() || isArrayConstructor() || isArrayIndexOperator() ||
           isArrayLengthOperator();
}

bool FunctionDefinition::hasVersionSuffix() const
{
    // Judged by the name alone, so it needs neither a context nor an existing element.
    return getVersionSuffix(getDBName()).has_value();
}

MaterialDefinition::MaterialDefinition(Context* const& context, std::string dbName) : Definition(context, std::move(dbName)) {}

void MaterialDefinition::readOutline(Outline& outline) const
{
    Context* live = record.liveContext();
    // Comes from the type manager and not from the element, so it is set even when the material is
    // missing; null without a live context or a type manager.
    const std::shared_ptr<TypeMgr> types = live ? live->getTypeMgr() : nullptr;
    outline.returnDesc.type = types ? types->getMaterialType() : nullptr;
}

MaterialDefinition::~MaterialDefinition()
{
    removeElement(nl::ELEMENT_TYPE_MATERIAL_DEFINITION);
}

std::string MaterialDefinition::getModuleDBName() const
{
    // The qualification is needed: the member of the same name hides the free function, and an
    // unqualified call would not compile.
    return Zelk::IRay::getModuleDBName(record.dbName);
}

bool MaterialDefinition::isExported() const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(record.liveContext());
    const mi::base::Handle<const nl::IMaterial_definition> material(
        transaction ? transaction->access<nl::IMaterial_definition>(record.dbName.c_str()) : nullptr);
    return material && material->is_exported();
}

bool isArrayConstructorName(const nl::IFunction_definition* definition)
{
    const char* name = definition ? definition->get_mdl_name() : nullptr;
    // The whole name must match, so "T[]" alone does not count, and a missing definition or name
    // gives false.
    return name && std::strcmp(name, "T[](...)") == 0;
}

} // namespace Zelk::IRay
