#pragma once
// The typed literals of the package file: the twelve constant values and the default value.

#include "package/content/ContentMeta.h"

namespace Zelk::QLMData::Content {

// A typed literal of the package file: a leaf with an element name of its own.
template <class T>
struct ConstantValue : Attribute<T>
{
};

#define QLM_CONSTANT_VALUE(Class, ...)                                                                                 \
    struct Class : ConstantValue<__VA_ARGS__>                                                                          \
    {                                                                                                                  \
        QLM_CONTENT_META                                                                                               \
    };

QLM_CONSTANT_VALUE(ConstantValueString, std::string)
QLM_CONSTANT_VALUE(ConstantValueBool, bool)
// Unsigned 32 bits despite the name.
QLM_CONSTANT_VALUE(ConstantValueInt32, unsigned int)
QLM_CONSTANT_VALUE(ConstantValueFloat, float)
QLM_CONSTANT_VALUE(ConstantValueFloat1, Vec<float, 1>)
QLM_CONSTANT_VALUE(ConstantValueFloat2, Vec<float, 2>)
QLM_CONSTANT_VALUE(ConstantValueFloat3, Vec<float, 3>)
QLM_CONSTANT_VALUE(ConstantValueFloat4, Vec<float, 4>)
QLM_CONSTANT_VALUE(ConstantValueInt1, Vec<int, 1>)
QLM_CONSTANT_VALUE(ConstantValueInt2, Vec<int, 2>)
QLM_CONSTANT_VALUE(ConstantValueInt3, Vec<int, 3>)
QLM_CONSTANT_VALUE(ConstantValueInt4, Vec<int, 4>)

#undef QLM_CONSTANT_VALUE

// The twelve constants, in the order in which unions test their element names.
#define QLM_CONSTANT_VALUE_CLASSES                                                                                     \
    ConstantValueString, ConstantValueBool, ConstantValueInt32, ConstantValueFloat, ConstantValueFloat1,               \
        ConstantValueFloat2, ConstantValueFloat3, ConstantValueFloat4, ConstantValueInt1, ConstantValueInt2,           \
        ConstantValueInt3, ConstantValueInt4

// The default of an input or override, or the constant of a function-node datum: always a
// constant, never a function graph.
struct DefaultValue : ContainerUnion<QLM_CONSTANT_VALUE_CLASSES>
{
    QLM_CONTENT_META
};

} // namespace Zelk::QLMData::Content
