#pragma once
// A parsed FX-map tree: quadrants with their slot functions, switches and iterations.

#include "platform/quelm_engine/src/kernels/fxmaps/FxMapRaster.h"
#include "platform/quelm_engine/src/native/FunctionRuntime.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vornik::QuelmCpu {

// The parameter slots of a quadrant, as the compiled quadrant code writes them and as the
// 64-byte constant block holds them (words of float bits; the image index as an integer).
namespace FxSlot {
inline constexpr uint32_t colour = 0;        // four; gray FX-maps: the gray value in slot 3
inline constexpr uint32_t extent = 4;        // the rotated extent (not read: the engine bounds patterns itself)
inline constexpr uint32_t frameOffset = 6;   // pair
inline constexpr uint32_t size = 8;          // pair
inline constexpr uint32_t rotation = 10;
inline constexpr uint32_t variation = 11;
inline constexpr uint32_t branchOffset = 12; // pair
inline constexpr uint32_t imageIndex = 14;
inline constexpr uint32_t count = 16;
} // namespace FxSlot

enum class FxPatternClass : uint8_t { None = 0, Shape = 1, Image = 2 };

// A function of the program form filling `lanes` slots from `firstSlot` with its lanes.
struct FxSlotFunction {
    FunctionRef function;
    FunctionPurpose purpose = FunctionPurpose::QuadrantColour;
    uint8_t firstSlot = 0;
    uint8_t lanes = 1;
};

struct FxQuadrant {
    // Slot words before any function runs: the constants of the record, else the defaults
    // (colour 1, size 1, everything else 0).
    std::array<uint32_t, FxSlot::count> slots{};
    // Native form: one function writing every slot.
    bool hasCode = false;
    FunctionRef code;
    // Program form: one function per dynamic parameter, applied in order.
    std::vector<FxSlotFunction> functions;

    FxPatternClass patternClass = FxPatternClass::None;
    uint8_t patternByte = 0;   // shape number, or the image index when no slot gives one
    FxBlend blend = FxBlend::AddSub;
    bool imagePremultiplied = false;
    FxImageFiltering imageFiltering = FxImageFiltering::BilinearMipmaps;
    // 0 no children, 1 one child repeated into the four sub-quadrants, 4 one per sub-quadrant.
    uint8_t childCount = 0;
    std::array<int32_t, 4> children{-1, -1, -1, -1}; // node index, -1 absent
};

// Switch (two-way or n-way): the selector picks child round(selector); two-way switches
// have two children and pick the second for any selector other than 0.
struct FxSwitch {
    bool twoWay = false;
    FunctionRef selector;
    std::vector<int32_t> children;
};

// Iteration: the first child drawn count times, then the second once.
struct FxIteration {
    bool countIsFunction = false;
    FunctionRef countFunction;
    uint32_t count = 0;
    int32_t first = -1;
    int32_t second = -1;
};

struct FxTreeNode {
    enum class Kind : uint8_t { Quadrant, Switch, Iteration };
    Kind kind = Kind::Quadrant;
    FxQuadrant quadrant;
    FxSwitch select;
    FxIteration iteration;
};

// A parsed FX-map tree; nodes reached from several parents appear once.
struct FxMapTree {
    std::vector<FxTreeNode> nodes;
    int32_t root = -1; // -1: no tree, the FX-map shows its background

    // Deepest nesting of tree nodes accepted (the walk recurses along it).
    static constexpr uint32_t maxNesting = 256;

    // Child indices inside the node list, no node its own descendant, nesting at most
    // maxNesting; false with a message naming the first fault.
    bool check(std::string& error) const;
};

// Default slot words of a quadrant (colour 1, size 1, the rest 0).
std::array<uint32_t, FxSlot::count> fxDefaultSlots();

} // namespace Vornik::QuelmCpu
