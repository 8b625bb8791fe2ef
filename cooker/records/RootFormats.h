#pragma once
// The formats a graph's root output may ask for: each code, what its map holds and the engine's
// pixel format for it.

#include <cstdint>
#include <string_view>

namespace Zelk::Cooker {

// One code of a root output's "format" (0, the output node's own format, is none of them).
struct RootFormat
{
    std::uint32_t code;
    const char* name;          // what the map holds, "8-bit RGBA"; a grey format's ends in "grey"
    std::uint32_t pixelFormat; // the engine's
    std::uint32_t formOf = 0;  // 5 to 12: the code whose map this one is another form of; 0: none

    constexpr bool grey() const { return std::string_view(name).ends_with("grey"); }
};

// Every code the engine has a format for, in code order; the cook, its check of a root output
// and the node reference read them here.
inline constexpr RootFormat rootFormats[] = {
    {1, "8-bit RGBA", 0},          {2, "8-bit grey", 12},         {3, "16-bit RGBA", 16},
    {4, "16-bit grey", 28},        {5, "8-bit RGBA", 1, 1},       {6, "8-bit RGBA", 5, 1},
    {7, "8-bit RGBA", 9, 1},       {8, "8-bit grey", 13, 2},      {9, "16-bit RGBA", 17, 3},
    {11, "16-bit RGBA", 25, 3},    {12, "16-bit RGBA", 21, 3},    {14, "16-bit float grey", 92},
    {15, "32-bit float grey", 76}, {16, "16-bit float RGBA", 80}, {17, "32-bit float RGBA", 64},
};

// The format of the code; null for a code that names none, 0 among them.
constexpr const RootFormat* findRootFormat(std::uint32_t code)
{
    for (const RootFormat& format : rootFormats)
        if (format.code == code)
            return &format;
    return nullptr;
}

} // namespace Zelk::Cooker
