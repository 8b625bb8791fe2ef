#pragma once
// A usage of a graph input or output: its components, name and colour space.

namespace Zelk::Cooker::Detail {

// A usage of a graph input or output (borrowed strings of the content).
struct UsageView
{
    const char* components = nullptr;
    const char* name = nullptr;
    const char* colorSpace = nullptr;
};

} // namespace Zelk::Cooker::Detail
