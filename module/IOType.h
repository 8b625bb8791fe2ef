#pragma once
// The side of a plug-in description a property belongs to: input or output.

namespace Zelk::Module {

// The side of a plug-in description a property belongs to.
enum IOType : int { IOTypeInput = 0, IOTypeOutput = 1 };

} // namespace Zelk::Module
