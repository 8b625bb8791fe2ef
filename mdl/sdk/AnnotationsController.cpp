/*
 * Copies an SDK annotation block into plain entries and answers queries by annotation name,
 * argument index or argument name. The block is read only during construction; the queries work on
 * the stored list. They share find and argumentAt, so a missing annotation or argument gives null,
 * zero or an empty string instead of an error.
 */
#include "mdl/sdk/AnnotationsController.h"

#include "mdl/sdk/MDLData.h"
#include "mdl/sdk/MDLValuesFromSDK.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

AnnotationsController::AnnotationsController(const DataFactory& factory, const nl::IAnnotation_block* block)
{
    // The block is tested in the loop condition, so a null block simply yields an empty list.
    for (mi::Size i = 0; block && i < block->get_size(); ++i) {
        // The handle takes over the reference returned by the SDK and releases it at the end of
        // the pass, so the name must be copied into the entry before then.
        const mi::base::Handle<const nl::IAnnotation> annotation(block->get_annotation(i));
        const char* name = annotation ? annotation->get_name() : nullptr;
        // Annotations without a name are dropped, so positions in the stored list can differ from
        // those in the block.
        if (!name)
            continue;
        Annotation entry{name, {}};
        const mi::base::Handle<const nl::IExpression_list> arguments(annotation->get_arguments());
        for (mi::Size a = 0; arguments && a < arguments->get_size(); ++a) {
            const char* argumentName = arguments->get_name(a);
            const mi::base::Handle<const nl::IExpression> expression(arguments->get_expression(a));
            // An unnamed argument is still stored, which keeps argument indexes equal to those of
            // the SDK list.
            entry.arguments.push_back({argumentName ? argumentName : "", expressionToData(factory, expression.get())});
        }
        annotations.push_back(std::move(entry));
    }
}

AnnotationsController::AnnotationsController(std::vector<Annotation> list) : annotations(std::move(list)) {}

// Appends to what names already holds, and lists a repeated annotation as often as it occurs.
void AnnotationsController::getAnnotationNames(std::vector<std::string>& names) const
{
    for (const Annotation& annotation : annotations)
        names.push_back(annotation.name);
}

// With repeated names only the first annotation can be reached. The pointer refers into the
// annotations vector and is valid only while that vector is unchanged.
const AnnotationsController::Annotation* AnnotationsController::find(const std::string& name) const
{
    for (const Annotation& annotation : annotations)
        if (annotation.name == name)
            return &annotation;
    return nullptr;
}

const AnnotationsController::Argument* AnnotationsController::argumentAt(const std::string& name, int index) const
{
    const Annotation* annotation = find(name);
    // With 2 arguments only indexes 0 and 1 pass; the sign is tested before the cast to unsigned.
    if (!annotation || index < 0 || std::size_t(index) >= annotation->arguments.size())
        return nullptr;
    return &annotation->arguments[std::size_t(index)];
}

bool AnnotationsController::hasAnnotation(const std::string& name) const
{
    return find(name) != nullptr;
}

// Zero means either no such annotation or one without arguments; hasAnnotation tells the two
// apart.
int AnnotationsController::getAnnotationArgumentCount(const std::string& name) const
{
    const Annotation* annotation = find(name);
    return annotation ? int(annotation->arguments.size()) : 0;
}

std::shared_ptr<Data> AnnotationsController::getAnnotationArgument(const std::string& name, int index) const
{
    const Argument* argument = argumentAt(name, index);
    return argument ? argument->value : nullptr;
}

std::string AnnotationsController::getAnnotationArgumentName(const std::string& name, int index) const
{
    const Argument* argument = argumentAt(name, index);
    return argument ? argument->name : std::string();
}

std::shared_ptr<Data> AnnotationsController::getAnnotationArgumentByName(const std::string& name,
                                                                        const std::string& argumentName) const
{
    // Only the first annotation of that name is searched, and its first argument with a matching
    // name wins.
    if (const Annotation* annotation = find(name))
        for (const Argument& argument : annotation->arguments)
            if (argument.name == argumentName)
                return argument.value;
    return nullptr;
}

} // namespace Zelk::IRay
