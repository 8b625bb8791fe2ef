#pragma once
// The type tests of link checks: whether a value of one type may feed another.

namespace Zelk::IRay {

class Context;
class MDLTypeBase;

// The two type tests of link checks. Types are compared without their aliases and their
// modifier bits are tested apart: a varying value never feeds a uniform target. Both
// answer false when a type has no runtime form or the runtime is not running.

// Whether a value of the source type may feed the target type.
bool isTypeAssignable(Context* context, const MDLTypeBase& source, const MDLTypeBase& target);
// Whether both are the same MDL type, modifiers aside.
bool isSameType(Context* context, const MDLTypeBase& first, const MDLTypeBase& second);

} // namespace Zelk::IRay
