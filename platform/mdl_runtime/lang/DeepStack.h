#pragma once
// Runs the reading of a module on a thread with a deep stack, for deeply nested expressions.

#include <cstddef>
#include <functional>

namespace mdlrt::lang {

// Reading a module recurses as deep as its expressions nest (parser, checker, folding,
// the bridge): generated modules nest calls thousands deep, more than a thread's usual
// stack holds. The work runs on a thread of its own with this much stack; calls made
// while already there run directly.
constexpr std::size_t DeepStackBytes = std::size_t(512) << 20;

// Runs `work` on a deep stack and returns when it is done (directly when no thread can be
// started: the parser's nesting limit still holds).
void runOnDeepStack(const std::function<void()>& work);

} // namespace mdlrt::lang
