#pragma once
// The verified function program a buffer offset names, for record parsing and the runtime.

#include "platform/quelm_engine/program/FunctionProgram.h"
#include "platform/quelm_engine/src/LinkedGraph.h"

#include <optional>
#include <string>

namespace Vornik::QuelmCpu {

// The function program a reference of a buffer linked without native code names: the
// words from that buffer offset (past the header, on the word grid), verified. Nullopt and
// the reason when the words there are not a sound program. Record parsing and the runtime
// both go through here, so a damaged program is refused while the handle is created.
std::optional<FunctionProgram> programAt(const LinkedGraph& graph, uint32_t offset, std::string& error);

} // namespace Vornik::QuelmCpu
