/*
 * Turns annotation records into runtime annotation blocks and reads such blocks back into records.
 * On the way out, createAnnotationBlock first passes the list through replaceRejectedAnnotations,
 * which swaps each refused annotation for a marker carrying its encoded MDL text, and then hands
 * the entries one by one to createSDKAnnotation. On the way in, annotationsFromSDK copies names
 * and arguments and leaves markers as they are, without decoding them. The functions keep no state
 * between calls; runtime objects created along the way are held in handles, and results leave as
 * raw pointers owned by the caller.
 */
#include "mdl/wrapper/annotations/AnnotationBlocks.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/values/MDLValuesFromSDK.h"
#include "mdl/wrapper/values/MDLValuesToSDK.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/TextFunctions.h"

#include <mi/MdlModel.h>

#include <cstdio>
#include <limits>

namespace Zelk::IRay {

namespace {

// The marker must itself pass isAnnotationAccepted, or createSDKAnnotation would refuse it and the
// annotation would be lost. It does: the name does not contain "mdl::zelk::" and its one argument
// is a string, not an array.
const std::string hiddenAnnotationName = "mdl::anno::unused(string)";
const std::string builtinModule = "mdl";

std::string generalFormat(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// Quotes and backslashes get a backslash in front, so a"b becomes "a\"b". Without escaping
// backslashes too, a text ending in one would swallow the closing quote.
std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

// Types of the built-in module are written by their simple name alone, others by their qualified
// name. A null type gives an empty name.
std::string typeNameInMDL(const std::shared_ptr<MDLTypeBase>& type)
{
    if (!type)
        return {};
    const std::string& name = type->getName();
    return getModuleDBName(name) == builtinModule ? getSimpleName(name) : stripMdlPrefix(name);
}

// Looks at the value's own type only, not at the elements of an array. A null value counts as
// having no such array.
bool hasDeferredSizeArray(const std::shared_ptr<Data>& value)
{
    const auto array = value ? std::dynamic_pointer_cast<MDLTypeArray>(value->getType()) : nullptr;
    return array && array->isDeferredSize();
}

} // namespace

bool isAnnotationAccepted(Context*, const AnnotationDesc& annotation)
{
    // The search covers the whole name with its signature, so the text is found at any position,
    // not just at the start.
    if (annotation.name.find("mdl::zelk::") != std::string::npos)
        return false;
    for (const AnnotationArgument& argument : annotation.arguments)
        if (hasDeferredSizeArray(argument.value))
            return false;
    return true;
}

// The marker keeps only what annotationToText writes: argument names and the parameter signature
// are not in it, so arguments are identified by position alone.
AnnotationDesc makeHiddenAnnotation(const AnnotationDesc& annotation)
{
    return {hiddenAnnotationName, {{"description", MDLString::create("BA_" + toBase64(annotationToText(annotation)))}}};
}

// Gives one entry for each one received, in the same order, so a marker sits exactly where its
// annotation was.
AnnotationList replaceRejectedAnnotations(Context* context, const AnnotationList& annotations)
{
    AnnotationList result;
    for (const AnnotationDesc& annotation : annotations)
        result.push_back(isAnnotationAccepted(context, annotation) ? annotation : makeHiddenAnnotation(annotation));
    return result;
}

std::string annotationToText(const AnnotationDesc& annotation)
{
    // The signature is cut at the last "(": "mdl::anno::display_name(string)" leaves
    // "mdl::anno::display_name". A name without a parenthesis is kept whole, because rfind then
    // returns npos and substr takes everything.
    std::string text = stripMdlPrefix(toDBName(annotation.name.substr(0, annotation.name.rfind('(')))) + "(";
    bool first = true;
    for (const AnnotationArgument& argument : annotation.arguments) {
        if (!first)
            text += ",";
        text += valueToAnnotationText(argument.value);
        first = false;
    }
    return text + ")";
}

std::string valueToAnnotationText(const std::shared_ptr<Data>& value)
{
    if (!value)
        return {};
    if (const auto text = std::dynamic_pointer_cast<MDLString>(value))
        return quoted(text->getText());
    // Enumerators are qualified by the module of their type, not by the type: for a type
    // mdl::m::mode with enumerator fast, the name is put after the module m and mode does not
    // appear. A number without a known enumerator is written as that number.
    if (const auto enumValue = std::dynamic_pointer_cast<MDLEnum>(value)) {
        const auto& type = enumValue->getEnumType();
        const MDLTypeEnum::Enumerator* enumerator = type ? type->findValue(enumValue->getValue()) : nullptr;
        if (!enumerator)
            return std::to_string(enumValue->getValue());
        return stripMdlPrefix(getModuleDBName(type->getName())) + "::" + enumerator->name;
    }
    // Elements are written by the same function, so strings inside an array are quoted as well.
    // With element type string, a and b give string[]("a","b").
    if (const auto array = std::dynamic_pointer_cast<MDLArray>(value)) {
        std::string text = typeNameInMDL(array->getArrayType() ? array->getArrayType()->getElementType() : nullptr) + "[](";
        for (std::size_t i = 0; i < array->getCount(); ++i)
            text.append(i ? "," : "").append(valueToAnnotationText(array->getComponent(i)));
        return text + ")";
    }
    const std::string text = value->toString();
    // Infinity has no literal: the largest finite value stands for it.
    if (text == "inf" && std::dynamic_pointer_cast<MDLFloat>(value))
        return generalFormat(std::numeric_limits<float>::max(), 10);
    // 10 digits for float and 18 for double are one more than a round trip needs (9 and 17), so
    // the text reads back as the same largest value: 3.402823466e+38 for float.
    if (text == "inf" && std::dynamic_pointer_cast<MDLDouble>(value))
        return generalFormat(std::numeric_limits<double>::max(), 18);
    return text;
}

const mi::neuraylib::IAnnotation* createSDKAnnotation(Context* context, mi::neuraylib::ITransaction*,
                                                      mi::neuraylib::IExpression_factory* factory,
                                                      const AnnotationDesc& annotation)
{
    // Refused annotations are not replaced here; a caller that wants markers must run
    // replaceRejectedAnnotations first, as createAnnotationBlock does.
    if (!factory || annotation.name.empty() || !isAnnotationAccepted(context, annotation))
        return nullptr;
    const mi::base::Handle<mi::neuraylib::IExpression_list> arguments(factory->create_expression_list());
    if (!arguments)
        return nullptr;
    for (const AnnotationArgument& argument : annotation.arguments) {
        const mi::base::Handle<mi::neuraylib::IExpression> expression(dataToExpression(context, factory, argument.value));
        // add_expression returns 0 on success. One failing argument drops the whole annotation, so
        // no annotation with missing arguments is made; the handles release what was built so far.
        if (!expression || arguments->add_expression(argument.name.c_str(), expression.get()) != 0)
            return nullptr;
    }
    return factory->create_annotation(stripMdlPrefix(annotation.name).c_str(), arguments.get());
}

mi::neuraylib::IAnnotation_block* createAnnotationBlock(Context* context, mi::neuraylib::ITransaction* transaction,
                                                        mi::neuraylib::IExpression_factory* factory,
                                                        const AnnotationList& annotations)
{
    if (!factory)
        return nullptr;
    // Nothing below returns early, so this raw reference reaches the caller on every path that
    // gets past the null check.
    mi::neuraylib::IAnnotation_block* block = factory->create_annotation_block();
    if (!block)
        return nullptr;
    for (const AnnotationDesc& annotation : replaceRejectedAnnotations(context, annotations)) {
        const mi::base::Handle<const mi::neuraylib::IAnnotation> made(
            createSDKAnnotation(context, transaction, factory, annotation));
        // An annotation that could not be made is left out and the rest of the block is still
        // built. The block holds its own reference, so the handle may release its one at the end
        // of each turn.
        if (made)
            block->add_annotation(made.get());
    }
    return block;
}

AnnotationList annotationsFromSDK(Context* context, const mi::neuraylib::IAnnotation_block* block)
{
    AnnotationList result;
    // The values are built by the context's data factory, so without a context the result is an
    // empty list, just as for a null block.
    const auto dataFactory = context ? context->getDataFactory() : nullptr;
    if (!block || !dataFactory)
        return result;
    for (mi::Size i = 0; i < block->get_size(); ++i) {
        const mi::base::Handle<const mi::neuraylib::IAnnotation> annotation(block->get_annotation(i));
        if (!annotation)
            continue;
        AnnotationDesc desc{toDBName(annotation->get_name()), {}};
        const mi::base::Handle<const mi::neuraylib::IExpression_list> arguments(annotation->get_arguments());
        for (mi::Size a = 0; arguments && a < arguments->get_size(); ++a) {
            const mi::base::Handle<const mi::neuraylib::IExpression> expression(arguments->get_expression(a));
            // The argument is recorded whatever the conversion returns, so the record has as many
            // arguments, in the same positions, as the runtime annotation.
            desc.arguments.push_back({arguments->get_name(a), expressionToData(*dataFactory, expression.get())});
        }
        result.push_back(std::move(desc));
    }
    return result;
}

} // namespace Zelk::IRay
