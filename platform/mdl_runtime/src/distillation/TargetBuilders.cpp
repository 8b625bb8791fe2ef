#include "platform/mdl_runtime/src/distillation/TargetBuilders.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mdlrt {
namespace {

// The lobes summed up. Lobes of weight 0 are left out.
struct LobeSummary {
    bool hasDiffuse = false, hasMetal = false, hasDielectric = false;
    ExpressionHandle diffuseAlbedo = Reducer::color(0, 0, 0);    // sum of weight x tint
    ExpressionHandle largestRoughness = Reducer::number(0);      // of every lobe
    ExpressionHandle metalWeight = Reducer::number(0);           // sum of weights
    ExpressionHandle metalAlbedo = Reducer::color(0, 0, 0);      // sum of weight x tint
    ExpressionHandle dielectricWeight = Reducer::number(0);      // sum of weights
    ExpressionHandle dielectricAlbedo = Reducer::color(0, 0, 0); // sum of weight x tint
    ExpressionHandle dielectricTint;                             // the first dielectric lobe's
    // The metals' roughness averaged by their weights, else the dielectrics'; null: none.
    ExpressionHandle glossyRoughness;
    ExpressionHandle transmission = Reducer::number(0); // sum of what transmitting lobes let through
    ExpressionHandle excessReflectance = Reducer::number(0); // sum of weight x a coat's excess reflectance

    bool hasGlossy() const { return hasMetal || hasDielectric; }
};

// The roughness of lobes of one kind averaged by their weights: one lobe's own, or the sum of
// weight x roughness over the summed weight.
struct RoughnessAverage {
    ExpressionHandle first;
    ExpressionHandle weighted = Reducer::number(0);
    bool several = false;

    void add(Reducer& r, const Lobe& lobe)
    {
        several = several || first;
        if (!first)
            first = lobe.roughness;
        weighted = r.add(weighted, r.mul(lobe.weight, lobe.roughness));
    }
    ExpressionHandle value(Reducer& r, const ExpressionHandle& weight) const
    {
        if (!several)
            return first ? r.saturate(first) : ExpressionHandle();
        return r.saturate(r.divide(weighted, r.atLeast(weight, 1e-6f)));
    }
};

LobeSummary summarise(Reducer& r, const std::vector<Lobe>& lobes)
{
    LobeSummary s;
    RoughnessAverage metalRoughness, dielectricRoughness;
    for (const Lobe& lobe : lobes) {
        if (Reducer::constantFloat(lobe.weight.get()) == 0.0f)
            continue;
        const ExpressionHandle albedo = r.scale(lobe.tint, lobe.weight);
        s.largestRoughness = r.maximum(s.largestRoughness, r.saturate(lobe.roughness));
        if (lobe.transmission)
            s.transmission = r.add(s.transmission, lobe.transmission);
        switch (lobe.kind) {
        case Lobe::Diffuse:
            s.hasDiffuse = true;
            s.diffuseAlbedo = r.addColor(s.diffuseAlbedo, albedo);
            break;
        case Lobe::Metal:
            metalRoughness.add(r, lobe);
            s.hasMetal = true;
            s.metalWeight = r.add(s.metalWeight, lobe.weight);
            s.metalAlbedo = r.addColor(s.metalAlbedo, albedo);
            break;
        case Lobe::Dielectric:
            if (!s.hasDielectric)
                s.dielectricTint = lobe.tint;
            dielectricRoughness.add(r, lobe);
            s.hasDielectric = true;
            s.dielectricWeight = r.add(s.dielectricWeight, lobe.weight);
            s.dielectricAlbedo = r.addColor(s.dielectricAlbedo, albedo);
            if (lobe.excessReflectance > 0.0f)
                s.excessReflectance =
                    r.add(s.excessReflectance, r.mul(lobe.weight, Reducer::number(lobe.excessReflectance)));
            break;
        }
    }
    s.glossyRoughness =
        s.hasMetal ? metalRoughness.value(r, s.metalWeight) : dielectricRoughness.value(r, s.dielectricWeight);
    return s;
}

// "diffuse": one diffuse lobe reflecting what every lobe reflects (a dielectric coat the
// share "top_layer_weight" gives it, which the flattening took from the base) plus the surface's
// emission, as rough as its roughest lobe, as the SDK's diffuse target takes it.
ExpressionHandle diffuseTarget(Reducer& r, const LobeSummary& s, float topLayerWeight, const ExpressionHandle& emission)
{
    ExpressionHandle tint = r.addColor(s.diffuseAlbedo, s.metalAlbedo);
    tint = r.nonNegative(r.addColor(tint, r.scale(s.dielectricAlbedo, Reducer::number(topLayerWeight))));
    if (emission)
        tint = r.addColor(tint, emission);
    return r.dfCall("diffuse_reflection_bsdf", {{"tint", tint}, {"roughness", s.largestRoughness}});
}

// "diffuse_glossy": one glossy lobe, the dielectric one or else the metal.
ExpressionHandle diffuseGlossyTarget(Reducer& r, const LobeSummary& s, const ExpressionHandle& normal)
{
    const ExpressionHandle diffuse = r.dfCall("diffuse_reflection_bsdf", {{"tint", r.nonNegative(s.diffuseAlbedo)}});
    if (!s.hasGlossy())
        return diffuse;
    // A coat over a metal: the coat's tint over the metal's colour, blended by the coat's weight.
    ExpressionHandle tint = s.hasDielectric ? s.dielectricTint : s.metalAlbedo;
    if (s.hasDielectric && s.hasMetal) {
        const ExpressionHandle w = r.saturate(s.dielectricWeight);
        tint = r.addColor(r.scale(s.dielectricTint, w), r.scale(s.metalAlbedo, r.oneMinus(w)));
    }
    const ExpressionHandle glossy =
        r.dfCall("simple_glossy_bsdf", {{"tint", tint}, {"roughness_u", s.glossyRoughness}});
    if (!s.hasDiffuse)
        return glossy;
    return r.dfCall("fresnel_layer", {{"ior", Reducer::number(1.5f)},
                                      {"weight", r.saturate(s.hasDielectric ? s.dielectricWeight : s.metalWeight)},
                                      {"layer", glossy},
                                      {"base", diffuse},
                                      {"normal", normal}});
}

// "ue4": a normal layer over the smallest form that holds the lobes: a diffuse of the base
// colour; a GGX metal of it; or the metal mix, whose dielectric half is a specular coat over
// the diffuse. Diffuse and metal lobes make the base colour together (at least 0); the metallic
// is the metal's share of the two, each measured by its largest component, at most 1 (a diffuse
// tint below 0 would take it above).
ExpressionHandle ue4Target(Reducer& r, const LobeSummary& s, const ExpressionHandle& normal)
{
    ExpressionHandle baseColor = r.nonNegative(r.addColor(s.diffuseAlbedo, s.metalAlbedo));
    const auto normalLayer = [&](const ExpressionHandle& layer) {
        return r.dfCall("weighted_layer", {{"weight", Reducer::number(1.0f)}, {"layer", layer}, {"normal", normal}});
    };
    if (!s.hasGlossy())
        return normalLayer(r.dfCall("diffuse_reflection_bsdf", {{"tint", baseColor}}));
    const auto metal = [&] {
        return r.dfCall("microfacet_ggx_vcavities_bsdf", {{"roughness_u", s.glossyRoughness}, {"tint", baseColor}});
    };
    if (!s.hasDiffuse && !s.hasDielectric)
        return normalLayer(metal());
    ExpressionHandle metallic = Reducer::number(0.0f);
    if (s.hasMetal) {
        const ExpressionHandle metalPart = r.maxComponent(s.metalAlbedo);
        metallic = r.saturate(r.divide(metalPart, r.atLeast(r.add(metalPart, r.maxComponent(s.diffuseAlbedo)), 1e-6f)));
    }
    // A coat reflecting more than the specular holds hands the excess to the metallic and lifts
    // the base colour toward the coat's tint by as much, as the SDK's ue4 target does.
    if (Reducer::constantFloat(s.excessReflectance.get()) != 0.0f) {
        const ExpressionHandle excess = r.saturate(s.excessReflectance);
        metallic = r.add(metallic, r.mul(excess, r.oneMinus(metallic)));
        baseColor = r.addColor(r.scale(baseColor, r.oneMinus(excess)), r.scale(s.dielectricTint, excess));
    }
    const ExpressionHandle dielectric =
        r.dfCall("custom_curve_layer",
                 {{"normal_reflectivity", Reducer::number(0.04f)},
                  {"weight", r.saturate(s.dielectricWeight)},
                  {"layer", r.dfCall("microfacet_ggx_vcavities_bsdf", {{"roughness_u", s.glossyRoughness}})},
                  {"base", r.dfCall("diffuse_reflection_bsdf", {{"tint", baseColor}})}});
    const std::string componentName = "mdl::df::bsdf_component(float,bsdf)";
    const ExpressionHandle first = r.call(componentName, {{"weight", r.oneMinus(metallic)}, {"component", dielectric}});
    const ExpressionHandle second = r.call(componentName, {{"weight", metallic}, {"component", metal()}});
    const std::shared_ptr<const DefinitionData> component = r.definition(componentName);
    if (!first || !second || !component || !r.definition("mdl::T[](...)"))
        return {};
    ExpressionListHandle elements = expressions::makeList();
    elements->add_expression("0", first.get());
    elements->add_expression("1", second.get());
    const ExpressionHandle components =
        expressions::makeDirectCall(types::arrayType(component->returnType.get(), 2), "mdl::T[](...)", elements);
    return normalLayer(r.dfCall("normalized_mix", {{"components", components}}));
}

// The top coat that ue4 keeps as its clear coat: a Fresnel-type coat of a glossy lobe whose
// layer is a custom curve (of a colour or not), is tinted by a directional factor, or lies over
// a glossy lobe of its own. A Fresnel coat of a plain glossy over a diffuse stays the specular.
// A directional factor over glossy lobes is a coat of weight 1 and their roughness too (of the
// layer's weight and normal where it is the layer of a weighted layer): its grazing tint is a
// curve over what lies below, which it tints as before.
struct ClearCoat {
    ExpressionHandle weight, roughness, normal, base;
};

std::optional<ClearCoat> clearCoat(Reducer& r, const ExpressionHandle& scattering)
{
    const int s = r.semantic(scattering.get());
    // A directional factor over glossy lobes at the top, or as the layer of a weighted layer
    // (a coat of the layer's weight and normal, as the SDK gives it).
    const bool weightedDirectional =
        s == df::WeightedLayer && r.semantic(argument(scattering.get(), "layer").get()) == df::DirectionalFactor;
    if (s == df::DirectionalFactor || weightedDirectional) {
        std::vector<Lobe> lobes;
        r.collect(weightedDirectional ? argument(scattering.get(), "layer") : scattering, Reducer::number(1.0f), false,
                  lobes, nullptr);
        const LobeSummary below = summarise(r, lobes);
        if (!below.hasGlossy() || r.failure())
            return std::nullopt;
        if (weightedDirectional)
            return ClearCoat{r.saturate(argument(scattering.get(), "weight")), below.glossyRoughness,
                             argument(scattering.get(), "normal"), scattering};
        return ClearCoat{Reducer::number(1.0f), below.glossyRoughness, {}, scattering};
    }
    const bool curve = s == df::CustomCurveLayer || s == df::ColorCustomCurveLayer;
    if (!curve && s != df::FresnelLayer && s != df::ColorFresnelLayer)
        return std::nullopt;
    const ExpressionHandle layer = argument(scattering.get(), "layer");
    std::vector<Lobe> lobes;
    r.collect(layer, Reducer::number(1.0f), true, lobes, nullptr);
    const LobeSummary coatLobes = summarise(r, lobes);
    if (!coatLobes.hasGlossy() || coatLobes.hasDiffuse)
        return std::nullopt;
    const ExpressionHandle base = argument(scattering.get(), "base");
    lobes.clear();
    r.collect(base, Reducer::number(1.0f), false, lobes, nullptr);
    if ((!curve && r.semantic(layer.get()) != df::DirectionalFactor && !summarise(r, lobes).hasGlossy()) || r.failure())
        return std::nullopt;
    const ExpressionHandle weight = argument(scattering.get(), "weight");
    const bool colored = s == df::ColorCustomCurveLayer || s == df::ColorFresnelLayer;
    return ClearCoat{colored ? r.luminance(r.saturateColor(weight)) : r.saturate(weight), coatLobes.glossyRoughness,
                     argument(scattering.get(), "normal"), base};
}

} // namespace

FlatteningRules flatteningRules(DistillTarget target, const TargetOptions& options)
{
    FlatteningRules rules;
    rules.fresnelCover = target == DistillTarget::Diffuse ? options.topLayerWeight : 0.0f;
    rules.meanRoughness = target == DistillTarget::Diffuse;
    rules.transmissionAsOpacity = target == DistillTarget::Ue4;
    rules.foldChannels = target == DistillTarget::Diffuse;
    return rules;
}

bool inTargetForm(const Reducer& r, DistillTarget target, const nl::IExpression* scattering)
{
    const int s = r.semantic(scattering);
    if (target == DistillTarget::Diffuse)
        return s == df::Diffuse;
    if (target == DistillTarget::DiffuseGlossy)
        return s == df::Diffuse || s == df::SimpleGlossy ||
               (s == df::FresnelLayer && r.semantic(argument(scattering, "layer").get()) == df::SimpleGlossy &&
                r.semantic(argument(scattering, "base").get()) == df::Diffuse);
    // ue4: a clear coat or not, over a normal layer of weight 1 over a diffuse, a GGX metal or
    // the metal mix.
    // Shared, not copied: a copy of a shared expression is the tree of its paths.
    const ExpressionHandle normalLayer = s == df::CustomCurveLayer
                                             ? argument(scattering, "base")
                                             : mi::base::make_handle_dup(const_cast<nl::IExpression*>(scattering));
    if (r.semantic(normalLayer.get()) != df::WeightedLayer ||
        Reducer::constantFloat(argument(normalLayer.get(), "weight").get()) != 1.0f)
        return false;
    const ExpressionHandle layer = argument(normalLayer.get(), "layer");
    const int inner = r.semantic(layer.get());
    if (inner == df::Diffuse || inner == df::GgxVcavities)
        return true;
    if (inner != df::NormalizedMix)
        return false;
    const ExpressionHandle components = argument(layer.get(), "components");
    const ExpressionHandle dielectric = argument(argument(components.get(), "0").get(), "component");
    const ExpressionHandle metal = argument(argument(components.get(), "1").get(), "component");
    return r.semantic(dielectric.get()) == df::CustomCurveLayer && r.semantic(metal.get()) == df::GgxVcavities &&
           r.semantic(argument(dielectric.get(), "base").get()) == df::Diffuse && !argument(components.get(), "2");
}

DistilledScattering distilScattering(Reducer& r, DistillTarget target, const TargetOptions& options,
                                     const ExpressionHandle& scattering, const ExpressionHandle& normal,
                                     const ExpressionHandle& emission)
{
    const std::optional<ClearCoat> coat =
        target == DistillTarget::Ue4 ? clearCoat(r, scattering) : std::optional<ClearCoat>();
    // The diffuse target has no normal of its own to take a layer's.
    const bool layerNormal = options.layerNormal && target != DistillTarget::Diffuse;
    std::vector<Lobe> lobes;
    ExpressionHandle firstNormal;
    r.collect(coat ? coat->base : scattering, Reducer::number(1.0f), false, lobes,
              layerNormal ? &firstNormal : nullptr);
    if (r.failure())
        return {};
    const LobeSummary summary = summarise(r, lobes);
    if (target == DistillTarget::Diffuse)
        return {diffuseTarget(r, summary, options.topLayerWeight, emission), summary.transmission};
    const ExpressionHandle resultNormal = firstNormal ? firstNormal : normal;
    if (target == DistillTarget::DiffuseGlossy)
        return {diffuseGlossyTarget(r, summary, resultNormal), summary.transmission};
    ExpressionHandle built = ue4Target(r, summary, resultNormal);
    if (coat && built) {
        const bool coatNormal = options.layerNormal && coat->normal && !Reducer::isStateNormal(coat->normal.get());
        built = r.dfCall("custom_curve_layer",
                         {{"normal_reflectivity", Reducer::number(0.04f)},
                          {"weight", coat->weight},
                          {"layer", r.dfCall("microfacet_ggx_vcavities_bsdf", {{"roughness_u", coat->roughness}})},
                          {"base", built},
                          {"normal", coatNormal ? coat->normal : normal}});
    }
    return {built, summary.transmission};
}

} // namespace mdlrt
