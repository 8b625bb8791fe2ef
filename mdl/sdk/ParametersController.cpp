/*
 * Reads the parameters of an MDL definition or call from the SDK into three lists that share one
 * index: the parameter table, the defaults and the current values. Both constructors run
 * readDefinition first, which fills table and defaults together; the one for calls may then
 * rebuild both from the call before it reads the arguments. The getters by name go through indexOf
 * and turn its out-of-range result into null, -1 or false. Parameter answers questions about one
 * entry from its type and annotations.
 */
#include "mdl/sdk/ParametersController.h"

#include "mdl/sdk/AnnotationsController.h"
#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/MDLType.h"
#include "mdl/sdk/MDLTypeFactory.h"
#include "mdl/sdk/MDLValuesFromSDK.h"
#include "mdl/sdk/ParameterAttachment.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

// A missing argument and one that is not a string both leave the cast null and so give empty text.
// Index 0 means that of the two strings of sampler_usage just the first is read.
std::string annotationText(const AnnotationsController& annotations, const std::string& name)
{
    const auto text = std::dynamic_pointer_cast<MDLString>(annotations.getAnnotationArgument(name, 0));
    return text ? text->getText() : std::string();
}

} // namespace

std::string Parameter::getUsage() const
{
    if (!annotations)
        return {};
    // The plain usage annotation wins as soon as it is present, even if its text is empty; the
    // sampler usage is read only without it.
    if (annotations->hasAnnotation("::anno::usage(string)"))
        return annotationText(*annotations, "::anno::usage(string)");
    return annotationText(*annotations, "::zelk::base::annotations::sampler_usage(string,string)");
}

int Parameter::getGammaType() const
{
    const auto value = annotations ? std::dynamic_pointer_cast<MDLEnum>(annotations->getAnnotationArgumentByName(
                                         "::zelk::base::annotations::gamma_type(::tex::gamma_mode)", "type"))
                                   : nullptr;
    // No annotations, no gamma annotation or an argument that is no enum all end here as
    // unspecified, the same code an unknown value name gets below.
    if (!value)
        return 3;
    const std::string name = value->getValueName(nullptr);
    if (name == "gamma_srgb")
        return 1;
    if (name == "gamma_linear")
        return 2;
    return name == "gamma_default" ? 0 : 3;
}

bool Parameter::isTexture() const
{
    return dynamic_cast<const MDLTypeTextureReference*>(type.get()) != nullptr;
}

bool Parameter::isUniform() const
{
    // The modifier is a set of bits, so it is masked rather than compared. A parameter without a
    // type counts as not uniform.
    return type && (type->getModifier() & Type::Uniform) != 0;
}

bool Parameter::canAttachTexture(Context* context) const
{
    // This has to come before the uniform test: a uniform texture parameter still takes a texture
    // and would be refused otherwise.
    if (isTexture())
        return true;
    if (isUniform())
        return false;
    // Asks for a way from a texture reference to this parameter's type. An attachment of another
    // kind than ParameterAttachmentTexture counts as none.
    const auto attachment = ParameterAttachment::findAttachment(context, type, MDLTypeTextureReference::create(0));
    return dynamic_cast<const ParameterAttachmentTexture*>(attachment.get()) != nullptr;
}

ParametersController::ParametersController(const DataFactory& factory, const nl::IDefinition_base* definition)
{
    readDefinition(factory, definition);
    // Copies the pointers, not the data: a value and its default are the same object here.
    values = defaults;
}

ParametersController::ParametersController(const DataFactory& factory, const nl::ICall_base* call,
                                           const nl::IDefinition_base* definition)
{
    readDefinition(factory, definition);
    // A call of the array constructor has parameters of its own, its elements "0", "1", ...;
    // the definition declares none.
    if (call && call->get_parameter_count() != table.size()) {
        // Both lists are emptied because the loop pushes one entry to each, which keeps their
        // indices equal. An array call with three elements over a definition without parameters
        // ends with the entries "0", "1" and "2".
        table.clear();
        defaults.clear();
        const MDLTypeFactory types(factory.getContext());
        const mi::base::Handle<const nl::IType_list> parameterTypes(call->get_parameter_types());
        for (mi::Size i = 0; i < call->get_parameter_count(); ++i) {
            auto parameter = std::make_shared<Parameter>();
            const char* name = call->get_parameter_name(i);
            parameter->name = name ? name : "";
            const mi::base::Handle<const nl::IType> type(parameterTypes ? parameterTypes->get_type(i) : nullptr);
            parameter->type = types.fromSDKType(type.get());
            parameter->annotations = std::make_shared<AnnotationsController>(factory, nullptr);
            // The null keeps the index in step and makes getDefaultValue return false for this
            // element.
            defaults.push_back(nullptr);
            table.push_back(std::move(parameter));
        }
    }
    // Sized after the table is final. Without an argument list the entries stay null, and
    // getParameterValue then returns false instead of falling back to the default.
    values.assign(table.size(), nullptr);
    const mi::base::Handle<const nl::IExpression_list> arguments(call ? call->get_arguments() : nullptr);
    for (std::size_t i = 0; arguments && i < table.size(); ++i) {
        // Arguments are matched by name, not by position, so values follows the order of the table
        // whatever the order of the list.
        const mi::base::Handle<const nl::IExpression> argument(arguments->get_expression(table[i]->name.c_str()));
        values[i] = expressionToData(factory, argument.get());
    }
}

// A null definition leaves table and defaults empty, so the constructor for calls can still fill
// them from the call.
void ParametersController::readDefinition(const DataFactory& factory, const nl::IDefinition_base* definition)
{
    if (!definition)
        return;
    const MDLTypeFactory types(factory.getContext());
    const mi::base::Handle<const nl::IType_list> parameterTypes(definition->get_parameter_types());
    const mi::base::Handle<const nl::IExpression_list> defaultList(definition->get_defaults());
    const mi::base::Handle<const nl::IAnnotation_list> annotationList(definition->get_parameter_annotations());
    for (mi::Size i = 0; i < definition->get_parameter_count(); ++i) {
        const char* name = definition->get_parameter_name(i);
        auto parameter = std::make_shared<Parameter>();
        parameter->name = name ? name : "";
        const mi::base::Handle<const nl::IType> type(parameterTypes ? parameterTypes->get_type(i) : nullptr);
        parameter->type = types.fromSDKType(type.get());
        // Annotations and defaults are keyed by name, so a parameter without one skips both
        // lookups but still gets its entry, which keeps the indices those of the SDK.
        const mi::base::Handle<const nl::IAnnotation_block> block(
            annotationList && name ? annotationList->get_annotation_block(name) : nullptr);
        parameter->annotations = std::make_shared<AnnotationsController>(factory, block.get());
        const mi::base::Handle<const nl::IExpression> defaultExpression(
            defaultList && name ? defaultList->get_expression(name) : nullptr);
        defaults.push_back(expressionToData(factory, defaultExpression.get()));
        table.push_back(std::move(parameter));
    }
}

std::shared_ptr<Parameter> ParametersController::getParameterByName(const std::string& name) const
{
    const std::size_t index = indexOf(name);
    return index < table.size() ? table[index] : nullptr;
}

int ParametersController::getParameterIndex(const std::string& name) const
{
    const std::size_t index = indexOf(name);
    return index < table.size() ? static_cast<int>(index) : -1;
}

// Returns the first match, or the table size when there is none; callers must check the range
// before they index with it.
std::size_t ParametersController::indexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i]->name == name)
            return i;
    return table.size();
}

bool ParametersController::lookup(const std::vector<std::shared_ptr<Data>>& list, std::size_t index,
                                  std::shared_ptr<Data>& out)
{
    // An index past the end is an unknown name, a null entry a known parameter without data. Both
    // give false and leave out untouched.
    if (index >= list.size() || !list[index])
        return false;
    out = list[index];
    return true;
}

bool ParametersController::getParameterValue(const std::string& name, std::shared_ptr<Data>& out) const
{
    return lookup(values, indexOf(name), out);
}

bool ParametersController::getDefaultValue(const std::string& name, std::shared_ptr<Data>& out) const
{
    return lookup(defaults, indexOf(name), out);
}

} // namespace Zelk::IRay
