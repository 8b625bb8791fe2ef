// The program's one stb_truetype implementation: the font check opens faces with it and the font
// database measures with it. The engine's text raster keeps a private copy for the rasteriser's
// internals, which the library keeps static.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
