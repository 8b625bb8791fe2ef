#pragma once
// Helpers shared by the evaluator's natives (operators and ::math, ::state and ::tex,
// the ::base rules).

#include "platform/mdl_runtime/src/evaluation/Interpreter.h"

#include <array>
#include <string>
#include <vector>

namespace mdlrt::natives {

// The barrier keeps the rounding: g++ 12 at -O3 drops a double -> float -> double round trip
// from lanes it vectorizes, which would leave double values where MDL's are float (in whichever
// caller the unity batch lets it inline into, so that a build's results hung on its batches).
inline float toFloat(double x)
{
    float f = static_cast<float>(x);
    asm("" : "+x"(f));
    return f;
}

// The number as a value of that scalar kind holds it (float precision, int wrap-around); the
// float case inline, as every float operation ends here.
double roundedOther(EvalValue::Kind kind, double x);
inline double rounded(EvalValue::Kind kind, double x)
{
    return kind == EvalValue::Float ? toFloat(x) : roundedOther(kind, x);
}
// Component i, scalars broadcast.
inline double at(const EvalValue& v, int i) { return v.count() == 1 ? v.n[0] : v.n[static_cast<std::size_t>(i)]; }
// Makes v a float vector of these components.
void setFloatVector(EvalValue& v, std::initializer_list<double> components);

// ::tex's wrap modes.
enum Wrap { WrapClamp = 0, WrapRepeat = 1, WrapMirroredRepeat = 2, WrapClip = 3 };
// Bilinear lookup at (u, v) in [0, 1]^2 (v = 1 the top row) of the crop window
// [cropU.x, cropU.y] x [cropV.x, cropV.y]; zeros for an invalid texture or a clipped position.
void lookup(const TexturePixels* texture, double u, double v, int wrapU, int wrapV, const double cropU[2],
            const double cropV[2], float rgba[4]);
// The texel (x, y), y counted from the bottom row; zeros outside.
void texel(const TexturePixels* texture, int x, int y, float rgba[4]);
// The lookup of the program's texture `index`: of a sequence the frame `frame` names, of a tile
// set the tile (u, v) lies in (at its fraction of the tile, wrap and crop unused); zeros where
// the set has no such frame or tile.
void lookupTexture(const EvalContext& ctx, int index, double u, double v, int wrapU, int wrapV, const double cropU[2],
                   const double cropV[2], double frame, float rgba[4]);
// The pixels of the texture `index` at a frame and a tile: null where the set has none.
const TexturePixels* textureAt(const EvalContext& ctx, int index, double frame, int u, int v);

NativeForms findMath(const std::string& name);
// ::math::blackbody: the colour of a blackbody radiator at `kelvin`, of luminance 1 (but where
// out-of-gamut channels are held at 0).
std::array<double, 3> blackbodyColor(double kelvin);
// Whether `function` is the binary operators' native, and its value for two scalars of `kind`
// (before the rounding to the result's kind); `ok` false on a division by zero.
bool isBinaryOperator(NativeFunction function);
double scalarOperator(int semantic, EvalValue::Kind kind, double a, double b, bool& ok);
// `varying`: the function's value is not a constant of the material; `readsPosition`: it
// reads the sample position (the rest are constants of the bake's frame).
NativeFunction findState(const std::string& name, bool& varying, bool& readsPosition);
// 2D texture functions only.
NativeFunction findTex(const std::string& name, const DefinitionData& definition);
// ::scene's functions as a bake without a scene gives them.
NativeFunction findScene(const std::string& name);
// An evaluation rule of a ::base function: the parameters it reads (by name, in the order
// EvalNode::argIndex lists them) and the result fields it fills. It reads its arguments where
// they lie; the interpreter calls it with a view of its frame.
struct BaseRule {
    InPlaceNative function = nullptr;
    std::vector<std::string> parameters;
    std::vector<std::string> resultFields;
    bool readsState = true;
    bool readsPosition = true;
};
const BaseRule* findBaseRule(const std::string& name);

} // namespace mdlrt::natives
