#pragma once
// Runtime arguments and defaults as our values: constants, calls and parameter references.

#include <memory>

namespace mi::neuraylib {
class IExpression;
}

namespace Zelk::IRay {

class Data;
class MDLValueFactory;

// An argument or default of the runtime as a value: constants through the value
// conversion, calls as MDLCall naming the called element (a direct call names its
// definition), parameter references by index. Empty for anything else.
std::shared_ptr<Data> expressionToData(const MDLValueFactory& factory, const mi::neuraylib::IExpression* expression);

} // namespace Zelk::IRay
