// MDL module text through the front end as a module is loaded: lexer, parser, checker and the
// imports of the built-in modules it names (no search roots). Errors are diagnostics; nothing
// may crash, recurse without bound, read out of bounds or reach undefined behaviour.
// Run with -dict=tests/platform/mdl_runtime/lang/fuzz/mdl.dict.
#include "platform/mdl_runtime/lang/Diagnostics.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mdlrt::lang::ModuleLoader loader;
    mdlrt::lang::Diagnostics diagnostics;
    loader.loadFromSource("::fuzz", {std::string(reinterpret_cast<const char*>(data), size), "fuzz.mdl"}, diagnostics);
    return 0;
}
