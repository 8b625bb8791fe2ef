#pragma once
// A new instance of a definition whose parameters without default start from their type's default.

#include <memory>

namespace Zelk::IRay {
class Context;
class Definition;
class DefinitionInstance;
} // namespace Zelk::IRay

namespace Dyx::MDLDataEvaluation {

// A new instance of the definition with its defaults. The runtime refuses a call that leaves
// a parameter without default (a struct member getter, an array parameter of deferred size)
// unset: such parameters then start from their type's default value, until the evaluator
// writes the node's inputs into them.
std::shared_ptr<Zelk::IRay::DefinitionInstance> createDefinitionInstance(Zelk::IRay::Context* context,
                                                                         const std::shared_ptr<Zelk::IRay::Definition>& definition);

} // namespace Dyx::MDLDataEvaluation
