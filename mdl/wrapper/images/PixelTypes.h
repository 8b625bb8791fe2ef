#pragma once
// The pixel-type codes of the program's canvases, their sizes and runtime names.

#include <cstdint>

namespace Zelk::IRay {

// The pixel-type codes of the program's canvases (0 to 13); any other code, 14 included,
// means no pixel type.
constexpr int PIXEL_TYPE_NONE = 14;

// Bytes per pixel of the program's own buffers (16-bit types keep their full channels); 0
// outside the table.
std::uint32_t getPixelTypeSize(int code);
// The runtime's pixel-type name; null outside the table.
const char* getPixelTypeName(int code);
// The pixel type under which a runtime canvas is made for the code: the 16-bit types get the
// 8-bit canvas of their channel layout; "Rgb" outside the table.
const char* getCanvasPixelTypeName(int code);
// The first code whose canvas name equals name exactly; PIXEL_TYPE_NONE when none does.
int getPixelTypeFromCanvasName(const char* name);

} // namespace Zelk::IRay
