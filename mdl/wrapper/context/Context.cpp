/*
 * Makes and drops the managers of a context in two stages and turns type wrappers into the
 * runtime's types. The stage from init to uninit needs no running runtime, while the one from
 * start to stop lies inside it and rests on the managers init made. Each teardown runs in the
 * reverse order of its setup. Type conversion is apart from this state: it needs only a type
 * factory and calls itself for the elements of vectors, matrices and arrays.
 */
#include "mdl/wrapper/context/Context.h"

#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/images/ImageMgr.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/MDLLogMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLTypeEnumMgr.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/context/PathMgr.h"
#include "mdl/wrapper/resources/ResourceMgr.h"
#include "mdl/wrapper/context/PluginMgr.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeMgr.h"

namespace Zelk::IRay {

namespace {

// The context's strong pointer sets the manager's life and the weak one serves the accessor. A
// caller that still holds a locked pointer keeps the manager alive past the context's reset.
template <typename T>
void createManager(Context* context, std::shared_ptr<T>& owner, std::weak_ptr<T>& weak)
{
    owner = std::make_shared<T>(context);
    weak = owner;
}

using mi::base::Handle;
using mi::neuraylib::IType;

// The atomic runtime type behind the element wrapper; null when it has none.
Handle<const mi::neuraylib::IType_atomic> atomicElement(const mi::neuraylib::IType_factory* factory,
                                                         const std::shared_ptr<MDLTypeBase>& element)
{
    if (!element)
        return {};
    const Handle<const IType> converted(Context::convertType(factory, *element));
    if (!converted)
        return {};
    // An element with a modifier arrives wrapped in an alias, which is not an atomic type itself:
    // a uniform float has to be unwrapped to float before the interface query can succeed.
    const Handle<const IType> plain(converted->skip_all_type_aliases());
    return plain.get_interface<const mi::neuraylib::IType_atomic>();
}

// Leaves the type's own modifier out, which convertType adds afterwards. The result carries one
// reference that the caller must take over; null means that the type or its element has no runtime
// form.
const IType* convertUnmodified(const mi::neuraylib::IType_factory* factory, const MDLTypeBase& type)
{
    if (dynamic_cast<const MDLTypeBoolean*>(&type))
        return factory->create_bool();
    if (dynamic_cast<const MDLTypeInteger*>(&type))
        return factory->create_int();
    // The runtime finds an enum by its symbol and gives null for one it does not know, so the
    // module that declares it must be loaded already.
    if (dynamic_cast<const MDLTypeEnum*>(&type))
        return factory->create_enum(stripMdlPrefix(type.getName()).c_str());
    if (dynamic_cast<const MDLTypeFloat*>(&type))
        return factory->create_float();
    if (dynamic_cast<const MDLTypeDouble*>(&type))
        return factory->create_double();
    if (dynamic_cast<const MDLTypeString*>(&type))
        return factory->create_string();
    if (const auto* vector = dynamic_cast<const MDLTypeVector*>(&type)) {
        const auto element = atomicElement(factory, vector->getMemberType(0));
        return element ? factory->create_vector(element.get(), vector->getSize()) : nullptr;
    }
    if (const auto* matrix = dynamic_cast<const MDLTypeMatrix*>(&type)) {
        const auto element = atomicElement(factory, matrix->getMemberType(0));
        if (!element)
            return nullptr;
        // The runtime builds a matrix from column vectors, so the rows give the vector's size and
        // the columns their number: 3 rows and 4 columns of float become four columns of float3.
        const Handle<const mi::neuraylib::IType_vector> column(factory->create_vector(element.get(), matrix->getRows()));
        return column ? factory->create_matrix(column.get(), matrix->getColumns()) : nullptr;
    }
    if (dynamic_cast<const MDLTypeColor*>(&type))
        return factory->create_color();
    if (const auto* array = dynamic_cast<const MDLTypeArray*>(&type)) {
        if (!array->getElementType())
            return nullptr;
        // Elements may be of any convertible type, arrays and structures included, hence the full
        // conversion. Its alias is dropped, so an element's modifier does not reach the array
        // type.
        const Handle<const IType> converted(Context::convertType(factory, *array->getElementType()));
        const Handle<const IType> element(converted ? converted->skip_all_type_aliases() : nullptr);
        if (!element)
            return nullptr;
        // A deferred size is known only by its symbol, an immediate one by its number. The cast
        // gives both branches one pointer type.
        return array->isDeferredSize()
                   ? static_cast<const IType*>(factory->create_deferred_sized_array(element.get(), array->getSizeSymbol().c_str()))
                   : factory->create_immediate_sized_array(element.get(), mi::Size(array->getArraySize()));
    }
    if (const auto* structure = dynamic_cast<const MDLTypeStruct*>(&type)) {
        const std::int32_t code = structure->getPredefinedId();
        // The wrapper's codes lie one above the runtime's ids, so a code n in this range asks for
        // id n - 1. Structures outside the range are looked up by name below.
        if (code >= MDLTypeStruct::MaterialEmission && code <= MDLTypeStruct::Material)
            return factory->get_predefined_struct(mi::neuraylib::IType_struct::Predefined_id(code - 1));
        return factory->create_struct(stripMdlPrefix(structure->getName()).c_str());
    }
    if (const auto* texture = dynamic_cast<const MDLTypeTextureReference*>(&type)) {
        const std::int32_t shape = texture->getShape();
        // A shape outside the known range becomes 0, the runtime's 2D shape, so a texture
        // reference does not fail for its shape.
        const bool known = shape >= MDLTypeTextureReference::Shape3D && shape <= MDLTypeTextureReference::ShapePtex;
        return factory->create_texture(mi::neuraylib::IType_texture::Shape(known ? shape : 0));
    }
    if (dynamic_cast<const MDLTypeLightProfileReference*>(&type))
        return factory->create_light_profile();
    if (dynamic_cast<const MDLTypeBSDFMeasurementReference*>(&type))
        return factory->create_bsdf_measurement();
    if (dynamic_cast<const MDLTypeBSDF*>(&type))
        return factory->create_bsdf();
    if (dynamic_cast<const MDLTypeHairBSDF*>(&type))
        return factory->create_hair_bsdf();
    if (dynamic_cast<const MDLTypeEDF*>(&type))
        return factory->create_edf();
    if (dynamic_cast<const MDLTypeVDF*>(&type))
        return factory->create_vdf();
    return nullptr;
}

} // namespace

Context::Context() = default;

Context::~Context() = default;

// The logger is set first, so that managers can log through the context while they are being made.
// Without one from the caller the context makes its own.
bool Context::init(std::shared_ptr<MDLLogMgr> newLogger)
{
    logger = newLogger ? std::move(newLogger) : std::make_shared<LoggerPrivate>();
    // A context without the runtime (the tests' own) has no runtime logger to replace.
    (void)logger->connect(this);
    createManager(this, database, databaseRef);
    createManager(this, dataFactory, dataFactoryRef);
    createManager(this, typeMgr, typeMgrRef);
    createManager(this, pluginMgr, pluginMgrRef);
    createManager(this, moduleMgr, moduleMgrRef);
    return true;
}

// The logger goes last, so the managers can still log while they are destroyed.
void Context::uninit()
{
    moduleMgr.reset();
    pluginMgr.reset();
    typeMgr.reset();
    dataFactory.reset();
    database.reset();
    logger.reset();
}

// Needs init before it, because the module manager it uses at the end is made there.
void Context::start()
{
    createManager(this, pathMgr, pathMgrRef);
    createManager(this, resourceMgr, resourceMgrRef);
    createManager(this, materialDefinitionMgr, materialDefinitionMgrRef);
    createManager(this, materialInstanceMgr, materialInstanceMgrRef);
    createManager(this, functionDefinitionMgr, functionDefinitionMgrRef);
    createManager(this, typeEnumMgr, typeEnumMgrRef);
    createManager(this, imageMgr, imageMgrRef);
    createManager(this, lightProfileMgr, lightProfileMgrRef);
    createManager(this, bsdfMeasurementMgr, bsdfMeasurementMgrRef);
    // Comes last, so that loading the modules finds every other manager through the accessors.
    moduleMgr->loadStandardModules();
}

// The managers of init stay, emptied of what belongs to the runtime, so a later start can use them
// again. The null tests let a context that was never initialized be stopped.
void Context::stop()
{
    // The runtime's database ends after the stop, and the modules with it.
    if (moduleMgr)
        moduleMgr->clearForDatabaseEnd();
    // The converted types hold the runtime's types, which end with it.
    if (typeMgr)
        typeMgr->convertedTypes().clear();
    bsdfMeasurementMgr.reset();
    lightProfileMgr.reset();
    imageMgr.reset();
    typeEnumMgr.reset();
    functionDefinitionMgr.reset();
    materialInstanceMgr.reset();
    materialDefinitionMgr.reset();
    resourceMgr.reset();
    pathMgr.reset();
}

TransactionGuard Context::createTransaction()
{
    // The stamp counts requests and does not fall when a transaction ends. It wraps to 0 after
    // 4294967295, so compare two stamps for being different, not for which is larger. Directly
    // connected slots run before the guard exists.
    ++transactionTimeStamp;
    emit signalTransactionTimeStampChanged();
    return TransactionGuard::ofCurrentScope(this);
}

const IType* Context::createSDKType(Context* context, mi::neuraylib::ITransaction* transaction,
                                    const std::shared_ptr<MDLTypeBase>& type)
{
    // A context that does not face the runtime has no type factory to offer, so the answer is
    // null.
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext || !transaction)
        return nullptr;
    const Handle<mi::neuraylib::IType_factory> factory = sdkContext->createTypeFactory(transaction);
    if (!factory || !type)
        return nullptr;
    // The factory's handle is released on return; the type has a reference of its own and outlives
    // it.
    return convertType(factory.get(), *type);
}

// The runtime expresses a modifier as an alias around the plain type: a float with Uniform becomes
// an alias named "uniform" of float, and a float without a modifier stays as it is.
const IType* Context::convertType(const mi::neuraylib::IType_factory* factory, const MDLTypeBase& type)
{
    if (!factory)
        return nullptr;
    Handle<const IType> converted(convertUnmodified(factory, type));
    const int modifier = type.getModifier();
    // Extracting hands the handle's reference to the caller instead of releasing it.
    if (!converted || modifier == MDLTypeBase::NoModifier)
        return converted.extract();
    // Uniform wins when both bits are set, and a modifier with neither is named "auto". The bits
    // are passed on unchanged, so the wrapper's values must agree with the runtime's.
    const char* symbol = (modifier & MDLTypeBase::Uniform) ? "uniform" : (modifier & MDLTypeBase::Varying) ? "varying" : "auto";
    return factory->create_alias(converted.get(), mi::Uint32(modifier), symbol);
}

void Context::log(const std::string& text, int severity) const
{
    // Before init and after uninit there is no logger, and the text is dropped.
    if (logger)
        logger->log(text.c_str(), nullptr, severity);
}

} // namespace Zelk::IRay
