#pragma once
// Prints a compiled assembly as stable text: header, outputs, inputs and node records.

#include <cstdint>
#include <ostream>
#include <string>

namespace Zelk::Cooker::Detail {

// Reads a compiled assembly through the engine-side reader and prints a stable text dump:
// header fields, outputs with their format words, inputs with types and default words, and
// one line per node record (engine code, colour bit, log2 sizes, format, tiling, flag bits,
// record words in hex). Returns false with one line in `error` when the bytes are damaged;
// nothing is printed then.
bool dumpAssembly(const std::string& bytes, std::ostream& out, std::string& error);

} // namespace Zelk::Cooker::Detail
