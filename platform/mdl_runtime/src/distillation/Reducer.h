#pragma once
// The distiller's reducer: builds expressions of the runtime's types (folding constants) and
// flattens a BSDF tree into weighted lobes, by the rules of the folder's README.

#include "platform/mdl_runtime/src/compilation/CompiledMaterialElement.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mdlrt {

// ::df semantic codes (0x600 + position in the module's list).
namespace df {
enum : int {
    Diffuse = 0x600,
    DiffuseTransmission = 0x601,
    Specular = 0x602,
    SimpleGlossy = 0x603,
    Backscattering = 0x604,
    Measured = 0x605,
    NormalizedMix = 0x60A,
    ClampedMix = 0x60B,
    WeightedLayer = 0x60C,
    FresnelLayer = 0x60D,
    CustomCurveLayer = 0x60E,
    MeasuredCurveLayer = 0x60F,
    ThinFilm = 0x610,
    Tint = 0x611,
    DirectionalFactor = 0x612,
    MeasuredCurveFactor = 0x613,
    BeckmannSmith = 0x618,
    GgxSmith = 0x619,
    BeckmannVcavities = 0x61A,
    GgxVcavities = 0x61B,
    Ward = 0x61C,
    ColorNormalizedMix = 0x61D,
    ColorClampedMix = 0x61E,
    ColorWeightedLayer = 0x61F,
    ColorFresnelLayer = 0x620,
    ColorCustomCurveLayer = 0x621,
    ColorMeasuredCurveLayer = 0x622,
    FresnelFactor = 0x623,
    MeasuredFactor = 0x624,
    Sheen = 0x626,
    UnboundedMix = 0x627,
    ColorUnboundedMix = 0x628
};
}

// One reflection lobe of the flattened BSDF tree. A glossy lobe is a metal unless a
// Fresnel-type layer puts it on top of what lies below: then it is a dielectric specular.
struct Lobe {
    enum Kind { Diffuse, Metal, Dielectric };
    Kind kind = Diffuse;
    ExpressionHandle weight;       // float
    ExpressionHandle tint;         // color
    ExpressionHandle roughness;    // float
    ExpressionHandle transmission; // float: the share it lets through (ue4 only); null: none
    // A glossy lobe's scatter mode: it reflects, transmits, or both.
    bool reflects = true, transmits = false;
    // A dielectric coat's reflectance at normal incidence past the 0.08 that ue4's specular
    // holds (a Fresnel layer of a constant ior above about 1.8); 0: none.
    float excessReflectance = 0.0f;
};

// What the flattening reads differently per target.
struct FlatteningRules {
    // The share of what lies below that a Fresnel-type layer of weight 1 takes (the diffuse
    // target's "top_layer_weight"; 0 lets the base through whole).
    float fresnelCover = 0.0f;
    // An anisotropic lobe's roughness: the mean of the two (else the smaller).
    bool meanRoughness = false;
    // A transmitting glossy lobe reflects its tint squared and lets 0.9 x its tint's average
    // through; one that only transmits is a diffuse of its tint that lets as much through, as a
    // diffuse transmission does.
    bool transmissionAsOpacity = false;
    // Colour weights of Fresnel-type layers and the two-tint form fold channel by channel: the
    // target keeps one colour where the others keep lobes apart.
    bool foldChannels = false;
};

// A call's argument, or a constant struct's field / array's element: the expression itself,
// shared (expressions are not changed once made, and a copy of a shared one is a tree).
ExpressionHandle argument(const nl::IExpression* e, const std::string& name);

// Builds into `resources` (the definitions it calls are added) through a transaction with
// "::df" loaded. A builder that fails answers null and keeps the first reason in failure();
// once failed, collect gathers nothing more.
class Reducer {
public:
    Reducer(nl::ITransaction& transaction, CompiledResources& resources, FlatteningRules rules)
        : m_transaction(transaction),
          m_resources(resources),
          m_rules(rules)
    {
    }

    // Why a builder failed; none while every one succeeded.
    [[nodiscard]] const std::optional<std::string>& failure() const { return m_failure; }

    // The ::df semantic code of a direct call (0: not a call of a known definition).
    int semantic(const nl::IExpression* e) const;

    // ---- expressions, constants folded

    static ExpressionHandle number(float v) { return expressions::makeConstant(values::makeFloat(v)); }
    static ExpressionHandle color(float r, float g, float b)
    {
        return expressions::makeConstant(values::makeColor(r, g, b));
    }
    // The value of a constant float; none for any other expression.
    static std::optional<float> constantFloat(const nl::IExpression* e);

    ExpressionHandle mul(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle add(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle oneMinus(const ExpressionHandle& a);
    // A colour times a float.
    ExpressionHandle scale(const ExpressionHandle& c, const ExpressionHandle& w);
    ExpressionHandle addColor(const ExpressionHandle& a, const ExpressionHandle& b);
    // A colour weight as one number.
    ExpressionHandle luminance(const ExpressionHandle& c);
    // A weight or a roughness held to [0, 1], as every layerer clamps its weight.
    ExpressionHandle saturate(const ExpressionHandle& a);
    ExpressionHandle saturateColor(const ExpressionHandle& c);
    // A colour held to 0 and above (a colour map's range; one above 1 is kept).
    ExpressionHandle nonNegative(const ExpressionHandle& c);
    ExpressionHandle maxComponent(const ExpressionHandle& c);
    ExpressionHandle atLeast(const ExpressionHandle& a, float low);
    ExpressionHandle maximum(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle divide(const ExpressionHandle& a, const ExpressionHandle& b);

    // The definition of that database name, null (failed) when the transaction has none.
    std::shared_ptr<const DefinitionData> definition(const std::string& name);
    // A call with the given arguments, the definition's defaults for the others.
    ExpressionHandle call(const std::string& name, const std::vector<std::pair<std::string, ExpressionHandle>>& given);
    // A call of the ::df function of that simple name (its current overload).
    ExpressionHandle dfCall(const std::string& simple,
                            const std::vector<std::pair<std::string, ExpressionHandle>>& given);

    // ---- flattening

    // Whether the expression is the call state::normal(): the normal a layer has by default.
    static bool isStateNormal(const nl::IExpression* e);

    // Appends the lobes of the BSDF `e` at `weight`; `coated`: under a Fresnel-type layer. Where
    // `firstNormal` is given and still null, it takes the normal of the first layer that has
    // one of its own, blended with the surface's by the layer's weight.
    void collect(const ExpressionHandle& e, const ExpressionHandle& weight, bool coated, std::vector<Lobe>& lobes,
                 ExpressionHandle* firstNormal);

private:
    using Rgb = std::array<float, 3>;
    static std::optional<Rgb> constantColor(const nl::IExpression* e);
    ExpressionHandle scaleColor(const ExpressionHandle& c, float k) { return scale(c, number(k)); }
    // Colours multiplied, subtracted and divided channel by channel.
    ExpressionHandle tint(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle subtractColor(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle divideColor(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle minimum(const ExpressionHandle& a, const ExpressionHandle& b);
    ExpressionHandle average(const ExpressionHandle& c);

    // The ::df function of that name (its current overload).
    std::string dfName(const std::string& simple);
    // A parameter default with the parameters it names replaced by their arguments.
    ExpressionHandle withArguments(const nl::IExpression* e, const std::vector<ExpressionHandle>& args);

    // A layer's own normal blended with the one below by the layer's weight, into `firstNormal`
    // where that is given and still null.
    void noteLayerNormal(ExpressionHandle* firstNormal, const ExpressionHandle& normal, const ExpressionHandle& weight);
    // A glossy lobe's roughness: the smaller of an anisotropic pair, or their mean.
    ExpressionHandle glossyRoughness(const nl::IExpression* e);
    // The reflectance at normal incidence of a complex index of refraction n + ik.
    ExpressionHandle normalReflectance(const ExpressionHandle& n, const ExpressionHandle& k);
    // Tints the lobes from `first` on.
    void tintLobes(std::vector<Lobe>& lobes, std::size_t first, const ExpressionHandle& factor);
    // The two-tint form: what a lobe reflects takes the reflection tint, what it lets through
    // the transmission tint. Folded into one colour, a lobe that does both takes them by a thin
    // sheet's shares; kept apart, its colour takes the reflection tint and nothing of it is cut
    // out (ue4's cut-out), while a lobe that only transmits is cut out by the transmission
    // tint's average.
    void twoTints(std::vector<Lobe>& lobes, std::size_t first, const ExpressionHandle& reflection,
                  const ExpressionHandle& transmission);
    void glossyLobe(const nl::IExpression* e, const ExpressionHandle& weight, bool coated, ExpressionHandle roughness,
                    std::vector<Lobe>& lobes);
    // collect for the mixes, whose colour weights count channel by channel; for a colour-weighted
    // layer; and for the other layerers (`s`: which one).
    void collectMix(const nl::IExpression* e, bool colored, const ExpressionHandle& weight, bool coated,
                    std::vector<Lobe>& lobes, ExpressionHandle* firstNormal);
    // collect for `?:` between BSDFs.
    void collectChoice(const nl::IExpression* e, const ExpressionHandle& weight, bool coated, std::vector<Lobe>& lobes,
                       ExpressionHandle* firstNormal);
    void collectColorWeightedLayer(const nl::IExpression* e, const ExpressionHandle& weight, bool coated,
                                   std::vector<Lobe>& lobes, ExpressionHandle* firstNormal);
    void collectLayer(const nl::IExpression* e, int s, const ExpressionHandle& weight, bool coated,
                      std::vector<Lobe>& lobes, ExpressionHandle* firstNormal);
    // Keeps the first reason.
    void fail(const std::string& text);

    nl::ITransaction& m_transaction;
    CompiledResources& m_resources;
    FlatteningRules m_rules;
    std::map<std::string, std::string> m_dfNames;
    std::optional<std::string> m_failure;
};

} // namespace mdlrt
