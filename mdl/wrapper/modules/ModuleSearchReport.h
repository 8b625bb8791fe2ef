// Why a module did not load, in the user's terms: its file does not compile, or no search
// folder holds it.
#pragma once

#include <optional>
#include <string>

namespace Zelk::IRay {

class MDLModuleMgr;

// The file "a/b.mdl" of the module "mdl::a::b" in the first search folder that holds it, else
// the archive there that would hold it ("a.mdr"; "a.b.mdr" for "mdl::a::b::c"); none when
// none does.
[[nodiscard]] std::optional<std::string> findModuleFile(const MDLModuleMgr& modules, const std::string& dbName);

// "The module 'mdl::a::b' ('<file>') does not compile" when a search folder holds its file,
// "The module 'mdl::a::b' does not load from the archive '<file>'" when it holds its archive, else
// "No MDL search folder holds 'a/b.mdl' (searched: <folders>): add the folder that holds it
// with --mdl-root-dir <folder>".
std::string moduleNotLoadedReason(const MDLModuleMgr& modules, const std::string& dbName);

} // namespace Zelk::IRay
