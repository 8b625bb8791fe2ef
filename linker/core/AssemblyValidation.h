#pragma once
// The check that refuses a damaged assembly graph before its uids join the link's tables.

#include <string>

namespace Dyx::Vuv {
struct LoadedDefinition;
}

namespace Dyx::Linker::Detail {

// Highest node kind code an assembly node may carry.
constexpr unsigned MaxNodeKind = 45;

// Checks what record translation relies on beyond the reader's own checks: every node
// header lies inside the unpacked data and names a known kind, every output has a kind the
// engine knows and names a node of its graph, every input type is a value type or the skipped 0xFFFF. Returns an empty
// text for a sound graph, else what is wrong.
[[nodiscard]] std::string findAssemblyDamage(const Dyx::Vuv::LoadedDefinition& graph);

} // namespace Dyx::Linker::Detail
