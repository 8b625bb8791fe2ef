#pragma once
// What arguments of calls and instances receive: constants, calls of stored elements, references.

#include <mi/MdlRuntime.h>

#include <memory>
#include <string>

namespace Zelk::IRay {

class Context;
class Data;

// What the arguments of calls and material instances receive. An argument takes constants,
// calls of database elements and (for the runtime to check) parameter references, never a
// direct call: where a value or a default would give one, a call of its definition is stored
// in the database under a unique name (a function's call, a material's instance, as a
// material-typed default `material base = m()` gives) and the argument calls that.
using ExpressionHandle = mi::base::Handle<const mi::neuraylib::IExpression>;

// The value's expression; a call value naming a function or material definition (the form in
// which a default that is a call reads back) becomes a new stored call of it with its defaults.
ExpressionHandle argumentExpression(Context* context, mi::neuraylib::ITransaction* transaction,
                                    mi::neuraylib::IExpression_factory* expressions, const std::shared_ptr<Data>& value);

// The definition's default of the parameter as an argument of the edited element: a reference
// to an earlier parameter ("roughness_v = roughness_u") takes that parameter's current
// argument. Empty when there is no default.
ExpressionHandle defaultArgument(Context* context, mi::neuraylib::ITransaction* transaction,
                                 mi::neuraylib::IExpression_factory* expressions,
                                 const mi::neuraylib::Argument_editor& editor,
                                 const mi::neuraylib::IExpression_list* defaults, const std::string& name);

} // namespace Zelk::IRay
