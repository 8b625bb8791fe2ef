#pragma once
// Prints a binary SVG command list as text, one line per command.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zelk::Cooker::Detail::Svg {

// The command list as text, one line per command ("colour 255 0 0", "strip 4: x,y ...",
// "polyline n: ...", "gradient n: offset r g b a ...", "paint <index> <spread> c0 c1 c2",
// "radial <index> <spread> <frame's six> cx cy fx fy r", "end"). A list that runs past `size` or holds an unknown
// opcode ends with a line saying so. Stops at the end command; `used` receives the bytes read when given.
std::string dumpSvgCommandList(const uint8_t* data, size_t size, size_t* used = nullptr);

} // namespace Zelk::Cooker::Detail::Svg
