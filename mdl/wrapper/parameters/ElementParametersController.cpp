/*
 * Gives access to the parameters of one database element, a definition or a call or instance,
 * known by name and kind. The names, types and textures live in a table that is built once, at the
 * first request, under a lock; values and defaults are read from the runtime each time, in a
 * transaction of their own. Changes go one way: a value is turned into an argument expression,
 * then set through the element's interface, and the transaction is aborted when any step fails.
 * Setting or resetting an argument leaves the table as it is, including the textures in it.
 */
#include "mdl/wrapper/parameters/ElementParametersController.h"

#include "mdl/wrapper/parameters/ArgumentExpressions.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/values/MDLValuesFromSDK.h"
#include "mdl/wrapper/values/MDLValuesToSDK.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <mi/MdlRuntime.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// Definitions have defaults but no arguments, so they can be read and not set.
bool isDefinitionKind(int kind)
{
    return kind == nl::ELEMENT_TYPE_FUNCTION_DEFINITION || kind == nl::ELEMENT_TYPE_MATERIAL_DEFINITION;
}

// Functions' calls and materials' instances are handled alike: both have arguments and name the
// definition that holds their defaults.
bool isInstanceKind(int kind)
{
    return kind == nl::ELEMENT_TYPE_FUNCTION_CALL || kind == nl::ELEMENT_TYPE_MATERIAL_INSTANCE;
}

// An absent list and an absent name both give an empty handle, so callers test only the result.
ExpressionHandle expressionNamed(const nl::IExpression_list* list, const std::string& name)
{
    return ExpressionHandle(list ? list->get_expression(name.c_str()) : nullptr);
}

// The element's parameters with the texture defaults they name, inside one transaction.
struct CollectedParameters
{
    // Parameters whose type the runtime does not give are left out, so a position here can be
    // lower than the runtime's index.
    ParameterTable table;
    // (texture database name, parameter name) in parameter order.
    std::vector<std::pair<std::string, std::string>> textures;
};

// Reads names and types from the element itself and the defaults from its definition, which for a
// definition is the same element. An element that is not valid, or of another kind, leaves the
// result empty.
void collectParameters(IRayContext* context, nl::ITransaction* transaction, int kind,
                       const std::shared_ptr<const std::string>& owner, CollectedParameters& collected)
{
    const std::string& dbName = *owner;
    mi::base::Handle<const nl::IType_list> types;
    std::vector<std::string> names;
    std::string definitionName = dbName;
    if (isDefinitionKind(kind)) {
        const nl::Definition_wrapper definition(transaction, dbName.c_str(), context->getMdlFactory());
        if (!definition.is_valid())
            return;
        types = mi::base::Handle<const nl::IType_list>(definition.get_parameter_types());
        // A null name becomes an empty one rather than being skipped, so that names and types keep
        // the same index.
        for (mi::Size i = 0; i < definition.get_parameter_count(); ++i)
            names.emplace_back(definition.get_parameter_name(i) ? definition.get_parameter_name(i) : "");
    } else if (isInstanceKind(kind)) {
        const nl::Argument_editor instance(transaction, dbName.c_str(), nullptr);
        if (!instance.is_valid() || !instance.get_definition())
            return;
        // The instance knows only the name of its definition; the defaults are read from there
        // further down.
        definitionName = instance.get_definition();
        types = mi::base::Handle<const nl::IType_list>(instance.get_parameter_types());
        for (mi::Size i = 0; i < instance.get_parameter_count(); ++i)
            names.emplace_back(instance.get_parameter_name(i) ? instance.get_parameter_name(i) : "");
    } else {
        return;
    }
    const nl::Definition_wrapper definition(transaction, definitionName.c_str(), context->getMdlFactory());
    if (!definition.is_valid())
        return;
    const mi::base::Handle<const nl::IExpression_list> defaults(definition.get_defaults());
    const MDLTypeFactory typeFactory(context);
    const MDLValueFactory values(context);
    collected.table.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const mi::base::Handle<const nl::IType> type(types ? types->get_type(i) : nullptr);
        if (!type)
            continue;
        // All parameters share the one owner string instead of each keeping a copy of the database
        // name.
        auto parameter = std::make_shared<ElementParameter>(names[i], typeFactory.fromSDKType(type.get()), context, owner);
        if (parameter->isTexture()) {
            const ExpressionHandle defaultExpression = expressionNamed(defaults.get(), names[i]);
            // Only the texture's name is noted here; the texture itself is made by buildTable once
            // this transaction is over.
            const auto reference =
                std::dynamic_pointer_cast<MDLTextureReference>(expressionToData(values, defaultExpression.get()));
            if (reference && !reference->getText().empty())
                collected.textures.emplace_back(reference->getText(), names[i]);
        }
        collected.table.add(std::move(parameter));
    }
}

// Fills the refusal the caller asked for; false, the answer of every refusal.
bool refused(ArgumentRefusal* refusal, std::string reason, int code = 0)
{
    // A null refusal means that the caller wants only the yes or no. The code stays 0 when the
    // refusal came before the runtime was asked.
    if (refusal)
        *refusal = {code, std::move(reason)};
    return false;
}

} // namespace

// Words the failure codes of the runtime's set_argument. Success, 0, is not among them and would
// get the default text, so callers test for it first.
const char* setArgumentResultText(int code)
{
    switch (code) {
    case -1: return "the runtime was given no name or no argument";
    case -2: return "there is no parameter of the name";
    case -3: return "the argument's type does not match the parameter's";
    case -4: return "the instance is immutable (it appears in a default of a material definition)";
    case -5: return "the parameter is uniform, the argument varying";
    case -6: return "the argument is neither a constant nor a call";
    case -7: return "the argument refers to elements of a more private scope than the instance's";
    default: return "the runtime refused it with an undocumented code";
    }
}

// A lock of one byte for the table and the dropped names: a package export holds a
// controller per call (tens of thousands; a std::mutex is 40 bytes), and they are seldom
// contended.
class ByteLock
{
public:
    // Together with unlock this is what std::lock_guard asks for. The lock is not recursive: a
    // thread that holds it and asks again waits forever.
    void lock()
    {
        // test_and_set gives the previous value, so false means that this thread took the lock.
        // Waking up is no guarantee, as another thread may have been quicker, hence the loop.
        while (flag.test_and_set(std::memory_order_acquire))
            flag.wait(true, std::memory_order_relaxed);
    }
    void unlock()
    {
        // The flag is cleared before the notification, or the woken thread would find it set and
        // sleep again. Release pairs with the acquire in lock, so the next holder sees what was
        // written under it.
        flag.clear(std::memory_order_release);
        flag.notify_one();
    }

private:
    std::atomic_flag flag;
};

// The state and the work behind the controller. tableLock guards tableBuilt, table and
// droppedTextures; context, dbName and kind are set by the controller's constructor and only read
// afterwards.
struct ElementParametersController::Private
{
    IRayContext* context = nullptr;
    std::string dbName;
    // -1 stands for an element that was not found: it is neither definition nor instance, so the
    // reads below come back empty.
    int kind = -1;
    mutable ByteLock tableLock;
    // Set once and never taken back; from then on the set of parameters is fixed and only their
    // textures change.
    bool tableBuilt = false;
    ParameterTable table;
    // The parameters whose texture went before the table was built, each name ended by a
    // '\0' (no MDL name holds one): a call's few short names fit in the string itself, and a
    // package export holds tens of thousands of calls (a hash set of them took 150 bytes each).
    std::string droppedTextures;

    // Searches the packed names one by one; to be called with tableLock held.
    bool dropped(const std::string& name) const
    {
        // With "a" and "bc" dropped the text is "a\0bc\0": the first name spans 0 to 1, the next
        // starts at 2 and ends at 4, and 5 is the end of the text. The closing '\0' of each name
        // means that the search for it cannot fail.
        for (std::size_t at = 0; at < droppedTextures.size();) {
            const std::size_t end = droppedTextures.find('\0', at);
            if (droppedTextures.compare(at, end - at, name) == 0)
                return true;
            at = end + 1;
        }
        return false;
    }

    // The reference stays good after the lock is released because a table that was built is never
    // replaced. Without a transaction it shows the still empty table, and a later call may fill
    // it.
    const ParameterTable& parameterTable()
    {
        const std::lock_guard lock(tableLock);
        // The lock is held through the whole build, so threads that ask at the same time wait for
        // one table instead of making two.
        if (!tableBuilt)
            tableBuilt = buildTable();
        return table;
    }

    // False when there is no transaction to read it in: a later request tries again.
    bool buildTable()
    {
        CollectedParameters collected;
        {
            // The inner block ends this transaction before the textures below are created.
            const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
            if (!transaction)
                return false;
            collectParameters(context, transaction.get(), kind, std::make_shared<const std::string>(dbName), collected);
        }
        // An element of no readable kind gives an empty table here, which still counts as built.
        table = std::move(collected.table);
        // Private copies, so that changing a parameter's texture never changes the default's.
        for (const auto& [textureName, parameterName] : collected.textures) {
            // A texture dropped earlier is not even created: its parameter is treated as not
            // found.
            const std::shared_ptr<ElementParameter> parameter =
                dropped(parameterName) ? nullptr : table.findByName(parameterName);
            const std::shared_ptr<Texture> defaultTexture = parameter ? Texture::create(context, textureName) : nullptr;
            // The parameter gets its texture only when both the creation and the copy succeed;
            // otherwise it starts without one.
            if (const std::shared_ptr<Texture> copy = defaultTexture ? defaultTexture->clone() : nullptr)
                parameter->setTexture(copy);
        }
        // Swapping with a temporary gives the memory back, which clear() need not do. From here on
        // dropTexture works on the table itself.
        std::string().swap(droppedTextures);
        return true;
    }

    // Takes the texture off a parameter without building the table for it: before the build the
    // name is only noted for buildTable to heed, afterwards the parameter is cleared.
    void dropTexture(const std::string& name)
    {
        std::shared_ptr<ElementParameter> parameter;
        {
            const std::lock_guard lock(tableLock);
            if (!tableBuilt) {
                // A name is kept once, so that repeated drops do not make the text grow.
                if (!dropped(name)) {
                    droppedTextures += name;
                    droppedTextures += '\0';
                }
                return;
            }
            parameter = table.findByName(name);
        }
        // Done after the lock is released: setTexture emits signals, and a connected slot that
        // asks for the table would otherwise wait for a lock its own thread holds.
        if (parameter)
            parameter->setTexture(nullptr);
    }

    // The definition's defaults and the instance's arguments, read inside the caller's transaction.
    ExpressionHandle readValue(nl::ITransaction* transaction, const std::string* name, std::size_t index) const
    {
        mi::base::Handle<const nl::IExpression_list> list;
        if (isDefinitionKind(kind)) {
            const nl::Definition_wrapper definition(transaction, dbName.c_str(), context->getMdlFactory());
            list = mi::base::Handle<const nl::IExpression_list>(definition.get_defaults());
        } else if (isInstanceKind(kind)) {
            const nl::Argument_editor instance(transaction, dbName.c_str(), context->getMdlFactory());
            list = mi::base::Handle<const nl::IExpression_list>(instance.get_arguments());
        }
        if (!list)
            return {};
        // By name or by position in the runtime's list, not by position in the table.
        return name ? expressionNamed(list.get(), *name) : ExpressionHandle(list->get_expression(index));
    }

    // Converts the expression while the transaction it was read in is still open.
    std::shared_ptr<Zelk::IRay::Data> readData(const std::string* name, std::size_t index) const
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        if (!transaction)
            return nullptr;
        const ExpressionHandle expression = readValue(transaction.get(), name, index);
        return expressionToData(MDLValueFactory(context), expression.get());
    }

    // Sets the argument through the element's own interface; aborts the transaction on failure.
    bool setArgument(TransactionGuard& transaction, nl::Argument_editor& editor, const std::string& name,
                     const nl::IExpression* argument, ArgumentRefusal* refusal = nullptr) const
    {
        // The argument is set through the call interface that calls and instances share, which
        // hands back the runtime's code for the refusal.
        const mi::base::Handle<nl::IScene_element> element(editor.get_scene_element());
        const mi::base::Handle<nl::ICall_base> call(element ? element->get_interface<nl::ICall_base>() : nullptr);
        if (!call) {
            // Aborting also discards the calls that were stored for the argument, which nothing
            // would refer to.
            transaction.abort = true;
            return refused(refusal, "'" + dbName + "' is no call or instance");
        }
        const mi::Sint32 result = call->set_argument(name.c_str(), argument);
        if (result == 0)
            return true;
        transaction.abort = true;
        // Only a type mismatch gets the longer text with both types, and that needs an argument to
        // take a type from; other codes are worded by setArgumentResultText.
        if (result != -3 || !argument)
            return refused(refusal, setArgumentResultText(result), result);
        // A type refused is named with the one the parameter takes.
        const mi::base::Handle<const nl::IType_list> types(call->get_parameter_types());
        const mi::base::Handle<const nl::IType> taken(types ? types->get_type(name.c_str()) : nullptr);
        // This is the type of the expression as converted, not of the value the caller handed in.
        const mi::base::Handle<const nl::IType> given(argument->get_type());
        const MDLTypeFactory typeFactory(context);
        const auto text = [&typeFactory](const nl::IType* type) {
            const std::shared_ptr<MDLTypeBase> converted = type ? typeFactory.fromSDKType(type) : nullptr;
            // Where the runtime gives no type, or none that can be converted, the message still
            // stands without a name.
            return converted ? "'" + toDBName(converted->getName()) + "'" : std::string("of another kind");
        };
        return refused(refusal,
                       "the argument's type " + text(given.get()) + " does not match the parameter's type " +
                           text(taken.get()),
                       result);
    }
};

// Reads the element's kind once and keeps it, so the element has to be in the database before its
// controller is made.
ElementParametersController::ElementParametersController(Context* context, const std::string& dbName)
    : data(std::make_unique<Private>())
{
    // Null for a context of another class; the methods that change arguments test for it before
    // they open a transaction.
    data->context = dynamic_cast<IRayContext*>(context);
    data->dbName = dbName;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(data->context);
    if (!transaction)
        return;
    const mi::base::Handle<const nl::IScene_element> element(transaction->access<nl::IScene_element>(dbName.c_str()));
    if (element)
        data->kind = element->get_element_type();
}

ElementParametersController::~ElementParametersController() = default;

const ParameterTable& ElementParametersController::getParameterTable() const
{
    return data->parameterTable();
}

void ElementParametersController::dropTexture(const std::string& name)
{
    data->dropTexture(name);
}

// Looks only at what is there: before the table is built the answer is false, even when a default
// names a texture, and asking does not build it.
bool ElementParametersController::holdsTextures() const
{
    // Takes the lock itself instead of going through parameterTable, which would build the table.
    const std::lock_guard lock(data->tableLock);
    const auto holdsTexture = [](const std::shared_ptr<ElementParameter>& parameter) { return parameter && parameter->getTexture(); };
    return data->tableBuilt && std::any_of(data->table.begin(), data->table.end(), holdsTexture);
}

// Asks the runtime rather than the table, so it neither builds the table nor counts its entries: a
// parameter left out there is still counted. Without a transaction the count is 0.
std::size_t ElementParametersController::getParameterCount() const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(data->context);
    if (!transaction)
        return 0;
    if (isDefinitionKind(data->kind))
        return nl::Definition_wrapper(transaction.get(), data->dbName.c_str(), data->context->getMdlFactory())
            .get_parameter_count();
    if (isInstanceKind(data->kind))
        return nl::Argument_editor(transaction.get(), data->dbName.c_str(), data->context->getMdlFactory())
            .get_parameter_count();
    return 0;
}

// The index is a position in the table; one past its end gives null.
std::shared_ptr<ElementParameter> ElementParametersController::getParameter(std::size_t index) const
{
    const ParameterTable& table = getParameterTable();
    return index < table.size() ? table[index] : nullptr;
}

// Builds the table if need be; null when no entry has the name.
std::shared_ptr<ElementParameter> ElementParametersController::getParameterByName(const std::string& name) const
{
    return getParameterTable().findByName(name);
}

int ElementParametersController::getParameterIndex(const std::string& name) const
{
    return getParameterTable().indexOf(name);
}

// The index is the runtime's, not the table's, and no table is built for it.
std::string ElementParametersController::getParameterName(std::size_t index) const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(data->context);
    const char* name = nullptr;
    if (transaction && isDefinitionKind(data->kind))
        name = nl::Definition_wrapper(transaction.get(), data->dbName.c_str(), data->context->getMdlFactory())
                   .get_parameter_name(index);
    else if (transaction && isInstanceKind(data->kind))
        name = nl::Argument_editor(transaction.get(), data->dbName.c_str(), data->context->getMdlFactory())
                   .get_parameter_name(index);
    // The text is copied into the result before the transaction ends.
    return name ? name : std::string();
}

// Converts the type afresh at each call, so the result is a different object from the one held by
// the table's parameter.
std::shared_ptr<MDLTypeBase> ElementParametersController::getParameterType(std::size_t index) const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(data->context);
    mi::base::Handle<const nl::IType_list> types;
    if (transaction && isDefinitionKind(data->kind))
        types = mi::base::Handle<const nl::IType_list>(
            nl::Definition_wrapper(transaction.get(), data->dbName.c_str(), data->context->getMdlFactory())
                .get_parameter_types());
    else if (transaction && isInstanceKind(data->kind))
        types = mi::base::Handle<const nl::IType_list>(
            nl::Argument_editor(transaction.get(), data->dbName.c_str(), data->context->getMdlFactory())
                .get_parameter_types());
    const mi::base::Handle<const nl::IType> type(types ? types->get_type(index) : nullptr);
    return type ? MDLTypeFactory(data->context).fromSDKType(type.get()) : nullptr;
}

// An index past the end of the table throws std::out_of_range, whereas getParameter gives null for
// it. The first request also makes the parameter's annotations controller.
std::string ElementParametersController::getParameterUsage(std::size_t index) const
{
    return getParameterTable().at(index)->getUsage();
}

// Compares the first usage of each parameter only, and keeps the order of the table. An empty
// usage finds the parameters that have none.
std::list<std::shared_ptr<ElementParameter>> ElementParametersController::getParametersByUsage(const std::string& usage) const
{
    std::list<std::shared_ptr<ElementParameter>> found;
    for (const std::shared_ptr<ElementParameter>& parameter : getParameterTable())
        if (parameter && parameter->getUsage() == usage)
            found.push_back(parameter);
    return found;
}

// For a call or instance this is its current argument, for a definition the default.
std::shared_ptr<Zelk::IRay::Data> ElementParametersController::getParameterValue(const std::string& name) const
{
    return data->readData(&name, 0);
}

std::shared_ptr<Zelk::IRay::Data> ElementParametersController::getParameterValue(std::size_t index) const
{
    return data->readData(nullptr, index);
}

// Differs from getParameterValue for calls and instances: the default comes from their definition,
// whatever the argument is now.
std::shared_ptr<Zelk::IRay::Data> ElementParametersController::getDefaultValue(const std::string& name) const
{
    if (name.empty() || !(isDefinitionKind(data->kind) || isInstanceKind(data->kind)))
        return nullptr;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(data->context);
    if (!transaction)
        return nullptr;
    std::string definitionName = data->dbName;
    if (isInstanceKind(data->kind)) {
        const nl::Argument_editor instance(transaction.get(), data->dbName.c_str(), nullptr);
        // The wrapper may give no definition, and a std::string must not be made from a null
        // pointer.
        definitionName = instance.get_definition() ? instance.get_definition() : "";
    }
    const nl::Definition_wrapper definition(transaction.get(), definitionName.c_str(), data->context->getMdlFactory());
    const mi::base::Handle<const nl::IExpression_list> defaults(definition.get_defaults());
    const ExpressionHandle expression = expressionNamed(defaults.get(), name);
    return expression ? expressionToData(MDLValueFactory(data->context), expression.get()) : nullptr;
}

// Only a definite "false" from the evaluator disables a parameter. Definitions, a missing
// evaluator or transaction and a condition that cannot be evaluated all count as enabled.
bool ElementParametersController::isParameterEnabled(std::size_t index) const
{
    nl::IMdl_evaluator_api* evaluator = data->context ? data->context->getEvaluatorApi() : nullptr;
    if (!isInstanceKind(data->kind) || !evaluator)
        return true;
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(data->context);
    const mi::base::Handle<nl::IValue_factory> values =
        transaction ? data->context->createValueFactory(transaction.get()) : mi::base::Handle<nl::IValue_factory>();
    if (!values)
        return true;
    mi::base::Handle<const nl::IValue_bool> enabled;
    // The evaluator has one call for materials and one for functions, each needing its own
    // interface of the element.
    if (data->kind == nl::ELEMENT_TYPE_MATERIAL_INSTANCE) {
        const mi::base::Handle<const nl::IMaterial_instance> instance(
            transaction->access<nl::IMaterial_instance>(data->dbName.c_str()));
        if (instance)
            enabled = mi::base::Handle<const nl::IValue_bool>(
                evaluator->is_material_parameter_enabled(transaction.get(), values.get(), instance.get(), index));
    } else {
        const mi::base::Handle<const nl::IFunction_call> call(transaction->access<nl::IFunction_call>(data->dbName.c_str()));
        if (call)
            enabled = mi::base::Handle<const nl::IValue_bool>(
                evaluator->is_function_parameter_enabled(transaction.get(), values.get(), call.get(), index));
    }
    return enabled ? enabled->get_value() : true;
}

// Converts the value, settles which expression becomes the argument, and sets it. A value that
// makes no expression resets the parameter to its default instead of failing.
bool ElementParametersController::setParameterValue(const std::string& name,
                                                    const std::shared_ptr<Zelk::IRay::Data>& value,
                                                    ArgumentRefusal* refusal)
{
    if (isDefinitionKind(data->kind))
        return refused(refusal, "'" + data->dbName + "' is a definition, whose parameters take no values");
    if (name.empty() || !value)
        return refused(refusal, name.empty() ? "no parameter was named" : "no value was given");
    TransactionGuard transaction = data->context ? data->context->createTransaction() : TransactionGuard();
    if (!transaction)
        return refused(refusal, "the runtime gave no transaction");
    // Assume failure: each early return below then drops what argumentExpression may have stored.
    // It is taken back only when an argument is ready.
    transaction.abort = true;
    const mi::base::Handle<nl::IExpression_factory> expressions = data->context->createExpressionFactory(transaction.get());
    if (!expressions)
        return refused(refusal, "the runtime gave no expression factory");
    const ExpressionHandle converted = argumentExpression(data->context, transaction.get(), expressions.get(), value);
    nl::Argument_editor editor(transaction.get(), data->dbName.c_str(), nullptr);
    if (!editor.is_valid())
        return refused(refusal, "there is no element '" + data->dbName + "' to edit");
    ExpressionHandle argument;
    // This also covers a value that names a definition whose call could not be stored.
    if (!converted) {
        const nl::Definition_wrapper definition(transaction.get(), editor.get_definition(), data->context->getMdlFactory());
        const mi::base::Handle<const nl::IExpression_list> defaults(definition.get_defaults());
        if (!defaults)
            return refused(refusal, "the value makes no argument and the definition's defaults cannot be read");
        argument = defaultArgument(data->context, transaction.get(), expressions.get(), editor, defaults.get(), name);
    } else if (converted->get_kind() == nl::IExpression::EK_CONSTANT || converted->get_kind() == nl::IExpression::EK_CALL) {
        argument = converted;
    } else if (converted->get_kind() == nl::IExpression::EK_PARAMETER) {
        // A reference means nothing outside a definition, so the element's argument at that
        // position is taken in its place: with index 1, the value becomes what the second argument
        // is now.
        const mi::base::Handle<const nl::IExpression_parameter> reference(
            converted->get_interface<nl::IExpression_parameter>());
        const mi::base::Handle<const nl::IExpression_list> arguments(editor.get_arguments());
        argument = ExpressionHandle(arguments && reference ? arguments->get_expression(reference->get_index()) : nullptr);
    } else {
        return refused(refusal, "the value makes an expression that is neither a constant, a call nor a parameter");
    }
    // Reached with nothing when the default is missing or a reference leads to no argument.
    if (!argument)
        return refused(refusal, "the value makes no argument, and the parameter has no default to take its place");
    // From here the runtime decides; setArgument turns the abort on again if it refuses.
    transaction.abort = false;
    return data->setArgument(transaction, editor, name, argument.get(), refusal);
}

// Sets the argument back to the definition's default, or to the type's own default value where the
// definition has none. False when neither can be made or the runtime refuses it.
bool ElementParametersController::resetParameterValue(const std::string& name)
{
    if (isDefinitionKind(data->kind))
        return false;
    TransactionGuard transaction = data->context ? data->context->createTransaction() : TransactionGuard();
    if (!transaction)
        return false;
    // As in setParameterValue, every return before the argument is ready discards the calls stored
    // for it.
    transaction.abort = true;
    nl::Argument_editor editor(transaction.get(), data->dbName.c_str(), nullptr);
    if (!editor.is_valid() || !editor.get_definition())
        return false;
    const nl::Definition_wrapper definition(transaction.get(), editor.get_definition(), data->context->getMdlFactory());
    const mi::base::Handle<const nl::IExpression_list> defaults(definition.is_valid() ? definition.get_defaults() : nullptr);
    const mi::base::Handle<nl::IExpression_factory> expressions = data->context->createExpressionFactory(transaction.get());
    if (!defaults || !expressions)
        return false;
    // A default that refers to another parameter takes that one's current argument, so the outcome
    // depends on what was reset before.
    ExpressionHandle argument = defaultArgument(data->context, transaction.get(), expressions.get(), editor, defaults.get(), name);
    if (!argument) {
        // No default: a constant of the type's default value.
        const mi::base::Handle<nl::IValue_factory> values = data->context->createValueFactory(transaction.get());
        // The position is negative for a name the element does not have; it is tested before the
        // cast to the unsigned index.
        const mi::Sint32 index = editor.get_parameter_index(name.c_str());
        const mi::base::Handle<const nl::IType_list> types(editor.get_parameter_types());
        const mi::base::Handle<const nl::IType> type(index >= 0 && types ? types->get_type(mi::Size(index)) : nullptr);
        // The runtime creates the value with the type's default content, so nothing has to be
        // filled in.
        const mi::base::Handle<nl::IValue> defaultValue(values && type ? values->create(type.get()) : nullptr);
        argument = ExpressionHandle(defaultValue ? expressions->create_constant(defaultValue.get()) : nullptr);
        if (!argument)
            return false;
    }
    transaction.abort = false;
    return data->setArgument(transaction, editor, name, argument.get());
}

// The index is a position in the table; one past the end throws std::out_of_range. The reset
// itself goes by name, so it reaches the right parameter even where table and runtime count
// differently.
bool ElementParametersController::resetParameterValue(std::size_t index)
{
    const std::shared_ptr<ElementParameter>& parameter = getParameterTable().at(index);
    return parameter && resetParameterValue(parameter->getName());
}

// Resets in table order, each parameter in its own transaction. The order matters for defaults
// that refer to earlier parameters: with "v = u", u is back at its default by the time v copies
// it. A failure does not stop the loop or undo the resets before it; it only makes the answer
// false.
bool ElementParametersController::resetParameterValues()
{
    const ParameterTable& table = getParameterTable();
    std::size_t count = getParameterCount();
    bool allReset = true;
    // Both bounds are needed, as the runtime's count and the table's size can differ.
    for (std::size_t i = 0; i < count && i < table.size(); ++i) {
        if (table[i] && !resetParameterValue(table[i]->getName()))
            allReset = false;
        // The count is read again after each reset, so that the loop follows the element as it is
        // then.
        count = getParameterCount();
    }
    return allReset;
}

} // namespace Zelk::IRay
