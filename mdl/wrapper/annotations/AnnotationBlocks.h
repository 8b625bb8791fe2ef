#pragma once
// Annotations as records of ours, made into runtime blocks; "::zelk" ones travel as markers.

#include <list>
#include <memory>
#include <string>

namespace mi::neuraylib {
class IAnnotation;
class IAnnotation_block;
class IExpression_factory;
class ITransaction;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class Context;
class Data;

// One argument of an annotation: the annotation's parameter name and its value (a
// constant, a call value or a parameter reference).
struct AnnotationArgument
{
    std::string name;
    std::shared_ptr<Data> value;
};

// One annotation: its name with signature in database form
// ("mdl::anno::display_name(string)") and its arguments in order.
struct AnnotationDesc
{
    std::string name;
    std::list<AnnotationArgument> arguments;
};

using AnnotationList = std::list<AnnotationDesc>;

// The runtime cannot take annotations of our own "::zelk" modules nor deferred-size array
// arguments: those travel as "::anno::unused" markers holding "BA_" + base64 of their MDL
// text, which the module saver writes back in place.
bool isAnnotationAccepted(Context* context, const AnnotationDesc& annotation);
AnnotationList replaceRejectedAnnotations(Context* context, const AnnotationList& annotations);
// The marker that stands for the annotation.
AnnotationDesc makeHiddenAnnotation(const AnnotationDesc& annotation);

// The MDL text of an annotation: qualified name, positional arguments joined by ",".
std::string annotationToText(const AnnotationDesc& annotation);
std::string valueToAnnotationText(const std::shared_ptr<Data>& value);

// Null when the name is empty, the annotation is refused or an argument has no expression.
// One reference for the caller.
[[nodiscard]] const mi::neuraylib::IAnnotation* createSDKAnnotation(Context* context, mi::neuraylib::ITransaction* transaction,
                                                      mi::neuraylib::IExpression_factory* factory,
                                                      const AnnotationDesc& annotation);
// Always a block (empty for an empty list), refused annotations replaced by their markers.
// One reference for the caller.
[[nodiscard]] mi::neuraylib::IAnnotation_block* createAnnotationBlock(Context* context, mi::neuraylib::ITransaction* transaction,
                                                        mi::neuraylib::IExpression_factory* factory,
                                                        const AnnotationList& annotations);

// The records of a runtime annotation block, names in database form.
AnnotationList annotationsFromSDK(Context* context, const mi::neuraylib::IAnnotation_block* block);

} // namespace Zelk::IRay
