#pragma once
// The common base of the cooker's structures and the declarations of all of them.

namespace Zelk::Cooker::Detail {

// Common base of the structures in which a graph lives while it is cooked. It carries no
// data: the virtual destructor lets any structure be held, destroyed and identified by its
// dynamic type through a pointer to the base.
struct IntermStruct
{
    IntermStruct() = default;
    IntermStruct(const IntermStruct&) = default;
    IntermStruct(IntermStruct&&) = default;
    IntermStruct& operator=(const IntermStruct&) = delete;
    IntermStruct& operator=(IntermStruct&&) = delete;
    virtual ~IntermStruct();
};

struct ParamStruct;
struct ParametersBaseStruct;
struct GraphStruct;
struct GraphOutputStruct;
struct ParamInputStruct;
struct PresetStruct;
struct PresetInputStruct;
struct ResourceStruct;
struct CompNodeStruct;
struct GradientStruct;
struct CurveStruct;
struct FuncGraphStruct;
struct FuncNodeStruct;
struct FunctionStruct;
struct FxMapStruct;
struct FxMapDatasStruct;
struct FxMapNodesStruct;
struct RawDataBitmap;

} // namespace Zelk::Cooker::Detail
