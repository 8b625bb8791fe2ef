#pragma once
// The body of a user-defined material or function as the database keeps it, for the
// printer (writing modules and MDLE files) and the evaluator.

#include "platform/mdl_runtime/src/types/Expressions.h"

#include <utility>
#include <vector>

namespace mdlrt {

// One statement of a function body that is not a single expression. Its slots hold the
// parameters (0 .. n-1), then the variables the body declares; inside statement bodies
// IExpression_temporary(k) reads variable slot n + k. A declaration is an assignment of its
// initial value; `for (init; cond; step)` is a block of init and a loop.
struct BodyStatement {
    enum Kind { Block, Assign, If, Switch, Loop, Break, Continue, Return };
    Kind kind = Block;
    std::size_t slot = 0;                     // Assign: the slot written
    std::vector<ConstExpressionHandle> path;  // Assign: field, element or component indices (int)
    ConstExpressionHandle value;              // Assign, Return: the value; If, Switch, Loop: the condition
    std::vector<BodyStatement> body;          // Block, If (then), Loop, Switch (every case's statements in order)
    std::vector<BodyStatement> otherwise;     // If: else; Loop: the step after each pass
    std::vector<std::pair<mi::Sint32, std::size_t>> cases; // Switch: label and its first statement in body
    std::size_t defaultCase = static_cast<std::size_t>(-1); // Switch: first statement of "default"
    bool testFirst = true;                    // Loop: while and for (true), do-while (false)
};

struct FunctionBody {
    // Materials and functions with an expression body: the value over the definition's
    // parameters (IExpression_parameter by index), calls as direct calls by DB name.
    // Shared sub-expressions are separate copies; the printer finds them again.
    ConstExpressionHandle expression;
    // Functions whose body is not one expression (expression empty): the statements, and the
    // number of variables they declare.
    std::vector<BodyStatement> statements;
    std::size_t variableCount = 0;
};

} // namespace mdlrt
