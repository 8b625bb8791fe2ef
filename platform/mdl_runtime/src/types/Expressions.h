#pragma once
// The runtime's expressions, expression lists and annotations.

#include "platform/mdl_runtime/src/types/Values.h"

#include <string>
#include <vector>

namespace mdlrt {

using ExpressionHandle = mi::base::Handle<nl::IExpression>;
using ConstExpressionHandle = mi::base::Handle<const nl::IExpression>;
using ExpressionListHandle = mi::base::Handle<nl::IExpression_list>;
using AnnotationHandle = mi::base::Handle<nl::IAnnotation>;
using AnnotationBlockEditHandle = mi::base::Handle<nl::IAnnotation_block>;
using AnnotationListHandle = mi::base::Handle<nl::IAnnotation_list>;
using TypeListHandle = mi::base::Handle<nl::IType_list>;
using ValueListHandle = mi::base::Handle<nl::IValue_list>;

namespace expressions {

ExpressionHandle makeConstant(const ValueHandle& value);
ExpressionHandle makeCall(const TypeHandle& type, const std::string& callDbName);
ExpressionHandle makeParameter(const TypeHandle& type, mi::Size index);
ExpressionHandle makeDirectCall(const TypeHandle& type, const std::string& definitionDbName,
                                ExpressionListHandle arguments);
ExpressionHandle makeTemporary(const TypeHandle& type, mi::Size index);

ExpressionListHandle makeList();
TypeListHandle makeTypeList();
ValueListHandle makeValueList();

// `name` is the annotation's MDL signature ("::anno::description(string)"); null when an
// argument is not a constant.
AnnotationHandle makeAnnotation(const std::string& name, const nl::IExpression_list* arguments);
AnnotationBlockEditHandle makeAnnotationBlock(std::vector<mi::base::Handle<const nl::IAnnotation>> annotations = {});
AnnotationListHandle makeAnnotationList();

// Deep copies (values included); an expression that several calls of the original share is
// one expression the copy's calls share.
ExpressionHandle clone(const nl::IExpression* expression);
ExpressionListHandle clone(const nl::IExpression_list* list);
AnnotationHandle clone(const nl::IAnnotation* annotation);
AnnotationBlockEditHandle clone(const nl::IAnnotation_block* block);
AnnotationListHandle clone(const nl::IAnnotation_list* list);
ValueListHandle clone(const nl::IValue_list* list);

mi::Sint32 compare(const nl::IExpression* lhs, const nl::IExpression* rhs);
mi::Sint32 compare(const nl::IExpression_list* lhs, const nl::IExpression_list* rhs);
mi::Sint32 compare(const nl::IType_list* lhs, const nl::IType_list* rhs);

} // namespace expressions
} // namespace mdlrt
