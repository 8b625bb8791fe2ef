/*
 * Compiles a material instance through the runtime and keeps the result in an element holder under
 * the given database name. create builds the wrapper first and then runs Data::compile, which
 * opens a transaction, reads the instance, sets the options and compiles. A failure at any step
 * before the holder has the material makes create return empty.
 */
#include "mdl/wrapper/distillation/CompiledMaterial.h"

#include "mdl/wrapper/context/ExecutionProgress.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/MDLLogMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/database/SceneElement.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

// Gives the runtime's type name for the holder used below. A specialization has to be declared
// before the first use that would instantiate the template, so it stands ahead of Data.
template <>
struct SceneElementTypeName<mi::neuraylib::ICompiled_material>
{
    static const char* typeName() { return "Compiled_material"; }
};

namespace nl = mi::neuraylib;

// Holds the context and the element for the wrapper. The context is a plain pointer that is not
// owned, so it must outlive the wrapper.
class CompiledMaterial::Data
{
public:
    Data(Context* context, const std::string& name) : context(context), element(context, name) {}

    // Compiles into the element holder; false when nothing was compiled. The runtime's reasons
    // go to `failure` when given, else to the log.
    bool compile(const std::string& instanceName, int mode, float metersPerSceneUnit, float wavelengthMin,
                 float wavelengthMax, std::string* failure, Core::ProgressCB* progress);

    Context* context;
    SceneElement<nl::ICompiled_material> element;
};

bool CompiledMaterial::Data::compile(const std::string& instanceName, int mode, float metersPerSceneUnit,
                                     float wavelengthMin, float wavelengthMax, std::string* failure,
                                     Core::ProgressCB* progress)
{
    auto* sdk = dynamic_cast<IRayContext*>(context);
    if (!sdk)
        return false;
    const TransactionGuard transaction = context->createTransaction();
    if (!transaction)
        return false;
    const mi::base::Handle<const nl::IMaterial_instance> instance(
        transaction->access<nl::IMaterial_instance>(instanceName.c_str()));
    // Modes other than 0 and 1 are refused before the flags are derived, since the line below
    // would otherwise treat mode 2 as class compilation.
    if (!instance || (mode != 0 && mode != 1))
        return false;
    const mi::Uint32 flags = mode == 0 ? 0u : 1u;
    nl::IMdl_factory* factory = sdk->getMdlFactory();
    if (!factory)
        return false;
    const mi::base::Handle<nl::IMdl_execution_context> execution(factory->create_execution_context());
    if (!execution)
        return false;
    // The options and the progress relay belong to the execution context, so they are set before
    // the compile that reads them.
    execution->set_option("mdl_meters_per_scene_unit", metersPerSceneUnit);
    execution->set_option("mdl_wavelength_min", wavelengthMin);
    execution->set_option("mdl_wavelength_max", wavelengthMax);
    relayProgress(*execution, progress);
    const mi::base::Handle<nl::ICompiled_material> compiled(instance->create_compiled_material(flags, execution.get()));
    if (!compiled) {
        if (failure) {
            // Errors are appended to what the caller's text already holds: "a" followed by "b"
            // becomes "a; b". The separator is left out when either side is empty.
            const std::string errors = errorMessagesText(execution.get());
            *failure += (failure->empty() || errors.empty() ? "" : "; ") + errors;
        } else if (auto* logger = dynamic_cast<LoggerPrivate*>(context->getLogger().get())) {
            logger->logMessages(execution.get());
        }
        return false;
    }
    // The holder takes the material through a callback; when it refuses, nothing is stored and the
    // compile counts as failed.
    if (!element.create(transaction.get(), [&] { return compiled; }))
        return false;
    // A compiled material whose store failed is still held, though not in the database (the
    // holder logs why).
    (void)element.store(transaction.get());
    return true;
}

CompiledMaterial::CompiledMaterial(Data* data) : data(data) {}

CompiledMaterial::~CompiledMaterial()
{
    delete data;
}

std::shared_ptr<CompiledMaterial> CompiledMaterial::create(const MaterialInstance& instance, const std::string& name,
                                                           int mode, float metersPerSceneUnit, float wavelengthMin,
                                                           float wavelengthMax, std::string* failure,
                                                           Core::ProgressCB* progress)
{
    auto* data = new Data(instance.getContext(), name);
    // The wrapper owns the data from here on, so the early return below also frees it.
    std::shared_ptr<CompiledMaterial> result(new CompiledMaterial(data));
    if (!data->compile(instance.getDBName(), mode, metersPerSceneUnit, wavelengthMin, wavelengthMax, failure, progress))
        return nullptr;
    return result;
}

const std::string& CompiledMaterial::getDBName() const
{
    return data->element.name;
}

Context* CompiledMaterial::getContext() const
{
    return data->context;
}

} // namespace Zelk::IRay
