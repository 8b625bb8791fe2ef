#pragma once
// The variant that holds the cooker's parameter values, and its alternative indexes.

#include "data/attribute/Vec.h"

#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include <memory>
#include <string>

namespace Zelk::Cooker::Detail {

struct ResourceStruct;
struct FuncGraphStruct;

// A parameter value of the cooker. The alternative order is the which() index that every
// reader relies on; the type code that tells a boolean (4) from an integer (16), or names
// the other alternatives, is kept beside the value by its holder. Integers are held as
// their 32-bit pattern (-1 is 4294967295). A new value holds the integer 0.
using ParamValue = boost::variant<unsigned int,               // 0: codes 4 and 16
                                  Data::Vec<int, 2>,          // 1: 32
                                  Data::Vec<int, 3>,          // 2: 64
                                  Data::Vec<int, 4>,          // 3: 128
                                  float,                      // 4: 256
                                  Data::Vec<float, 2>,        // 5: 512
                                  Data::Vec<float, 3>,        // 6: 1024
                                  Data::Vec<float, 4>,        // 7: 2048 (colours: r, g, b, a)
                                  std::string,                // 8: 0x4000
                                  std::shared_ptr<ResourceStruct>,   // 9: a resolved resource (2)
                                  std::shared_ptr<FuncGraphStruct>>; // 10: a dynamic value (1)
using ParamVariant = ParamValue;

// Alternative indexes of ParamValue.
enum ParamValueIndex : int {
    UIntValue = 0,
    Int2Value = 1,
    Int3Value = 2,
    Int4Value = 3,
    FloatValue = 4,
    Float2Value = 5,
    Float3Value = 6,
    Float4Value = 7,
    StringValue = 8,
    ResourceValue = 9,
    FuncGraphValue = 10,
};

// The value of an inheritable base parameter: integer (16), two integers (32), two floats (512).
using InheritedParamValue = boost::variant<unsigned int, Data::Vec<int, 2>, Data::Vec<float, 2>>;

} // namespace Zelk::Cooker::Detail
