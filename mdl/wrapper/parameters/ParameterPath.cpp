/*
 * Searches the graph of calls below a database element for one exposed argument and records the
 * dotted path of parameter names leading to it. findParameterPath opens an element and hands its
 * call to searchCall, which either records a match or goes back through findParameterPath for the
 * call behind an argument. The prefix grows by one name per level, and the found list is shared by
 * the whole walk. compareExposedParameters is separate from the search and orders exposed
 * parameters by an annotation value.
 */
#include "mdl/wrapper/parameters/ParameterPath.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/values/MDLData.h"

#include <mi/MdlRuntime.h>

#include <algorithm>
#include <optional>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// An empty prefix stands for the root, so a top-level path gets no leading dot.
std::string joinPath(const std::string& prefix, const std::string& name)
{
    return prefix.empty() ? name : prefix + "." + name;
}

// Used both on the searched parameter and on entries already found. An entry without an instance
// matches no element.
bool isExposedCall(const ExposedArgument& parameter, const std::string& elementName)
{
    return parameter.instance && parameter.instance->getDBName() == elementName;
}

// The element's call graph as the runtime stores it; both instance kinds share it.
mi::base::Handle<const nl::ICall_base> callOf(const mi::base::Handle<const mi::base::IInterface>& element)
{
    // The material interface is asked for first; the result is an empty handle when the element
    // has neither interface.
    if (const auto material = element.get_interface<const nl::IMaterial_instance>())
        return material;
    return element.get_interface<const nl::IFunction_call>();
}

// For a parameter "tint" of a call reached through "base" and then "color", the prefix grows from
// "" to "base" to "base.color", and the recorded path is "base.color.tint".
bool searchCall(Context* context, std::list<ExposedArgument>& found, nl::ITransaction* transaction,
                const std::string& name, const nl::ICall_base& call, const ExposedArgument& parameter,
                const std::string& prefix)
{
    if (isExposedCall(parameter, name)) {
        // Call and parameter name are compared, not the path, so an argument reachable by several
        // routes keeps the path found first.
        const bool known = std::any_of(found.begin(), found.end(), [&](const ExposedArgument& entry) {
            return isExposedCall(entry, name) && entry.parameterName == parameter.parameterName;
        });
        if (!known) {
            // A copy takes the path; the caller's parameter is const and serves the rest of the
            // walk unchanged.
            ExposedArgument located = parameter;
            located.path = joinPath(prefix, parameter.parameterName);
            found.push_back(std::move(located));
        }
        // A matching call ends this branch, so its own arguments are not searched.
        return true;
    }
    const mi::base::Handle<const nl::IExpression_list> arguments(call.get_arguments());
    if (!arguments)
        return false;
    for (mi::Size index = 0; index < call.get_parameter_count(); ++index) {
        const char* parameterName = call.get_parameter_name(index);
        if (!parameterName)
            continue;
        const mi::base::Handle<const nl::IExpression> expression(arguments->get_expression(parameterName));
        if (!expression)
            continue;
        // A direct call is logged and passed over; the arguments after it are still searched.
        if (expression->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
            context->log("Fail to find Parameter Path from Direct Call", 1);
            continue;
        }
        const auto callExpression = expression.get_interface<const nl::IExpression_call>();
        // Constants and other expressions that are not calls give no name here and are skipped
        // without a log line.
        const char* calledName = callExpression ? callExpression->get_call() : nullptr;
        if (!calledName)
            continue;
        // Tested ahead of the recursion so that a missing element is logged by name and not as a
        // general failure.
        if (!mi::base::Handle<const mi::base::IInterface>(transaction->access(calledName))) {
            context->log("Called Database Element '" + std::string(calledName) + "' not found", 1);
            continue;
        }
        if (!findParameterPath(context, found, transaction, calledName, parameter, joinPath(prefix, parameterName)))
            context->log("Fail to find Parameter Path from Call", 1);
    }
    // Failures further down are only logged, so true means that the arguments were walked, not
    // that the parameter was found; callers have to look at the list for that.
    return true;
}

// The ui order of an exposed parameter; none without the annotation or an integer argument.
std::optional<std::int32_t> uiOrder(const ExposedArgument& parameter, const std::string& uiOrderName)
{
    const auto annotation = std::find_if(parameter.annotations.begin(), parameter.annotations.end(),
                                         [&](const ExposedArgument::Annotation& entry) { return entry.name == uiOrderName; });
    if (annotation == parameter.annotations.end() || annotation->arguments.empty())
        return std::nullopt;
    // The last argument of the first annotation with that name counts; a value of another type
    // gives no order.
    const auto order = std::dynamic_pointer_cast<MDLInteger>(annotation->arguments.back().value);
    return order ? std::optional<std::int32_t>(order->getValue()) : std::nullopt;
}

} // namespace

bool findParameterPath(Context* context, std::list<ExposedArgument>& found, nl::ITransaction* transaction,
                       const std::string& elementName, const ExposedArgument& parameter, const std::string& prefix)
{
    if (!context || !transaction)
        return false;
    const mi::base::Handle<const mi::base::IInterface> element(transaction->access(elementName.c_str()));
    if (!element)
        return false;
    const auto call = callOf(element);
    // Neither a material instance nor a function call: nothing below to search.
    if (!call)
        return true;
    return searchCall(context, found, transaction, elementName, *call, parameter, prefix);
}

// Parameters with no order, order -5 and order 3 sort in that sequence. Two with equal orders
// compare false both ways, so only a stable sort keeps their sequence.
bool compareExposedParameters(const ExposedArgument& a, const ExposedArgument& b, const std::string& uiOrderName)
{
    // Without a ui order is lowest, so that the order stays strict and weak for the sort.
    return uiOrder(a, uiOrderName) < uiOrder(b, uiOrderName);
}

} // namespace Zelk::IRay
