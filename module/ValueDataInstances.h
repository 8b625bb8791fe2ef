#pragma once

// The value types of the typed payload family. The payload members are compiled once, in
// ValueData.cpp; these declarations keep every other file from instantiating them again.
// module/Value.h includes this file at its end; a file that includes this one first gets
// Value.h whole before the declarations.

#include "module/Value.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::Module::ValueTypes {
using Bool2 = std::array<bool, 2>;
using Bool3 = std::array<bool, 3>;
using Bool4 = std::array<bool, 4>;
using Int2 = std::array<int, 2>;
using Int3 = std::array<int, 3>;
using Int4 = std::array<int, 4>;
using UInt = unsigned int;
using UInt2 = std::array<unsigned int, 2>;
using UInt3 = std::array<unsigned int, 3>;
using UInt4 = std::array<unsigned int, 4>;
using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;
using Double2 = std::array<double, 2>;
using Double3 = std::array<double, 3>;
using Double4 = std::array<double, 4>;
using String = std::string;
using PluginPtr = std::shared_ptr<Zelk::Module::Plugin>;
} // namespace Zelk::Module::ValueTypes

// Value types whose vectors are lists too (everything but bool, whose list is packed).
#define VORNIK_MODULE_SIMPLE_TYPES(X)                                                          \
    X(ValueTypes::Bool2) X(ValueTypes::Bool3) X(ValueTypes::Bool4)                             \
    X(int) X(ValueTypes::Int2) X(ValueTypes::Int3) X(ValueTypes::Int4)                         \
    X(ValueTypes::UInt) X(ValueTypes::UInt2) X(ValueTypes::UInt3) X(ValueTypes::UInt4)         \
    X(float) X(ValueTypes::Float2) X(ValueTypes::Float3) X(ValueTypes::Float4)                 \
    X(double) X(ValueTypes::Double2) X(ValueTypes::Double3) X(ValueTypes::Double4)             \
    X(ColorRGB) X(ColorRGBA) X(SpotColor) X(Matrix3f) X(Matrix4f) X(Matrix4d) X(Transform)     \
    X(ValueTypes::String) X(ValueTypes::PluginPtr) X(OpaqueCustomValue) X(AssetPath)

#define VORNIK_MODULE_COMPOUND_TYPES(X) X(Enum) X(Struct) X(Matrix)

namespace Zelk::Module {
#define VORNIK_MODULE_EXTERN_DATA(T)                                                           \
    extern template class Value::DataT<T>;                                                     \
    extern template class Value::DataT<std::vector<T>>;
extern template class Value::DataT<bool>;
extern template class Value::DataT<std::vector<bool>>;
extern template class Value::DataT<std::vector<Value>>;
VORNIK_MODULE_SIMPLE_TYPES(VORNIK_MODULE_EXTERN_DATA)
} // namespace Zelk::Module
