#include "platform/mdl_runtime/src/distillation/Distiller.h"

#include "platform/mdl_runtime/src/distillation/Baker.h"
#include "platform/mdl_runtime/src/compilation/MaterialCompiler.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>

namespace mdlrt {
namespace {

using mi::Sint32;
using mi::Size;
using mi::base::Handle;
using Semantics = nl::IFunction_definition::Semantics;

constexpr std::array<const char*, 3> Targets = {"diffuse", "diffuse_glossy", "ue4"};

// ::df semantic codes (0x600 + position in the module's list).
namespace df {
enum : int {
    Diffuse = 0x600, DiffuseTransmission = 0x601, Specular = 0x602, SimpleGlossy = 0x603, Backscattering = 0x604,
    Measured = 0x605, NormalizedMix = 0x60A, ClampedMix = 0x60B, WeightedLayer = 0x60C, FresnelLayer = 0x60D,
    CustomCurveLayer = 0x60E, MeasuredCurveLayer = 0x60F, ThinFilm = 0x610, Tint = 0x611, DirectionalFactor = 0x612,
    MeasuredCurveFactor = 0x613, BeckmannSmith = 0x618, GgxSmith = 0x619, BeckmannVcavities = 0x61A,
    GgxVcavities = 0x61B, Ward = 0x61C, ColorNormalizedMix = 0x61D, ColorClampedMix = 0x61E,
    ColorWeightedLayer = 0x61F, ColorFresnelLayer = 0x620, ColorCustomCurveLayer = 0x621,
    ColorMeasuredCurveLayer = 0x622, FresnelFactor = 0x623, MeasuredFactor = 0x624, Sheen = 0x626,
    UnboundedMix = 0x627, ColorUnboundedMix = 0x628
};
}

// One reflection lobe of the flattened BSDF tree. A glossy lobe is a metal unless a
// Fresnel-type layer puts it on top of what lies below: then it is a dielectric specular.
struct Lobe {
    enum Kind { Diffuse, Metal, Dielectric, Measured };
    Kind kind = Diffuse;
    ExpressionHandle weight;    // float
    ExpressionHandle tint;      // color
    ExpressionHandle roughness; // float
};

// The input with its temporaries put back in place. A temporary used several times becomes
// one expression that its users share (`expanded`: by input expression), so the result is as
// large as the input, not as the tree of its paths.
ExpressionHandle expand(const CompiledData& data, const nl::IExpression* e,
                        std::unordered_map<const nl::IExpression*, ExpressionHandle>& expanded)
{
    if (e->get_kind() == nl::IExpression::EK_TEMPORARY)
        return expand(data, resolveTemporary(data, e).get(), expanded);
    if (e->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        return expressions::clone(e);
    if (const auto known = expanded.find(e); known != expanded.end())
        return known->second;
    const auto* call = static_cast<const nl::IExpression_direct_call*>(e);
    const Handle<const nl::IExpression_list> args(call->get_arguments());
    ExpressionListHandle list = expressions::makeList();
    for (Size i = 0; i < args->get_size(); ++i)
        list->add_expression(args->get_name(i), expand(data, ConstExpressionHandle(args->get_expression(i)).get(), expanded).get());
    ExpressionHandle made = expressions::makeDirectCall(TypeHandle(e->get_type()), call->get_definition(), list);
    expanded.emplace(e, made);
    return made;
}

// A call's argument, or a constant struct's field / array's element: the expression itself,
// shared (expressions are not changed once made, and a copy of a shared one is a tree).
ExpressionHandle argument(const nl::IExpression* e, const std::string& name)
{
    const ConstExpressionHandle found = e ? pathStep(e, name) : ConstExpressionHandle();
    return found ? mi::base::make_handle_dup(const_cast<nl::IExpression*>(found.get())) : ExpressionHandle();
}

class Reducer {
public:
    // `fresnelCover`: the share of what lies below that a Fresnel-type layer of weight 1 takes
    // (the diffuse target's "top_layer_weight"; 0 lets the base through whole).
    Reducer(nl::ITransaction& transaction, CompiledResources& resources, float fresnelCover)
        : m_transaction(transaction), m_resources(resources), m_fresnelCover(fresnelCover) {}

    std::string error;

    int semantic(const nl::IExpression* e) const
    {
        if (!e || e->get_kind() != nl::IExpression::EK_DIRECT_CALL)
            return 0;
        const auto it = m_resources.definitions.find(static_cast<const nl::IExpression_direct_call*>(e)->get_definition());
        return it == m_resources.definitions.end() ? 0 : static_cast<int>(it->second->semantic);
    }

    // ---- expressions

    static ExpressionHandle number(float v) { return expressions::makeConstant(values::makeFloat(v)); }
    static ExpressionHandle color(float r, float g, float b) { return expressions::makeConstant(values::makeColor(r, g, b)); }

    static bool constantFloat(const nl::IExpression* e, float& v)
    {
        if (!e || e->get_kind() != nl::IExpression::EK_CONSTANT)
            return false;
        const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(e)->get_value());
        if (value->get_kind() != nl::IValue::VK_FLOAT)
            return false;
        v = static_cast<const nl::IValue_float*>(value.get())->get_value();
        return true;
    }
    static bool constantColor(const nl::IExpression* e, float c[3])
    {
        if (!e || e->get_kind() != nl::IExpression::EK_CONSTANT)
            return false;
        const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(e)->get_value());
        if (value->get_kind() != nl::IValue::VK_COLOR)
            return false;
        const auto* compound = static_cast<const nl::IValue_compound*>(value.get());
        for (Size i = 0; i < 3; ++i)
            c[i] = static_cast<const nl::IValue_float*>(ConstValueHandle(compound->get_value(i)).get())->get_value();
        return true;
    }

    ExpressionHandle mul(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x = 0, y = 0;
        const bool ca = constantFloat(a.get(), x), cb = constantFloat(b.get(), y);
        if (ca && cb)
            return number(x * y);
        if ((ca && x == 1.0f) || (cb && y == 0.0f))
            return b;
        if ((cb && y == 1.0f) || (ca && x == 0.0f))
            return a;
        return call("mdl::operator*(float,float)", {{"x", a}, {"y", b}});
    }
    ExpressionHandle add(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x = 0, y = 0;
        const bool ca = constantFloat(a.get(), x), cb = constantFloat(b.get(), y);
        if (ca && cb)
            return number(x + y);
        if (ca && x == 0.0f)
            return b;
        if (cb && y == 0.0f)
            return a;
        return call("mdl::operator+(float,float)", {{"x", a}, {"y", b}});
    }
    ExpressionHandle oneMinus(const ExpressionHandle& a)
    {
        float x = 0;
        if (constantFloat(a.get(), x))
            return number(1.0f - x);
        return call("mdl::operator-(float,float)", {{"x", number(1.0f)}, {"y", a}});
    }
    ExpressionHandle scale(const ExpressionHandle& c, const ExpressionHandle& w)
    {
        float k[3], x = 0;
        const bool cc = constantColor(c.get(), k), cw = constantFloat(w.get(), x);
        if (cc && cw)
            return color(k[0] * x, k[1] * x, k[2] * x);
        if (cw && x == 1.0f)
            return c;
        return call("mdl::operator*(color,float)", {{"x", c}, {"y", w}});
    }
    ExpressionHandle tint(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x[3], y[3];
        if (constantColor(a.get(), x) && constantColor(b.get(), y))
            return color(x[0] * y[0], x[1] * y[1], x[2] * y[2]);
        return call("mdl::operator*(color,color)", {{"x", a}, {"y", b}});
    }
    ExpressionHandle addColor(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x[3], y[3];
        const bool ca = constantColor(a.get(), x), cb = constantColor(b.get(), y);
        if (ca && cb)
            return color(x[0] + y[0], x[1] + y[1], x[2] + y[2]);
        if (ca && x[0] == 0.0f && x[1] == 0.0f && x[2] == 0.0f)
            return b;
        if (cb && y[0] == 0.0f && y[1] == 0.0f && y[2] == 0.0f)
            return a;
        return call("mdl::operator+(color,color)", {{"x", a}, {"y", b}});
    }
    ExpressionHandle average(const ExpressionHandle& c)
    {
        float k[3];
        if (constantColor(c.get(), k))
            return number((k[0] + k[1] + k[2]) / 3.0f);
        return call("mdl::math::average(color)", {{"a", c}});
    }
    ExpressionHandle maxComponent(const ExpressionHandle& c)
    {
        float k[3];
        if (constantColor(c.get(), k))
            return number(std::max({k[0], k[1], k[2]}));
        return call("mdl::math::max_value(color)", {{"a", c}});
    }
    ExpressionHandle atLeast(const ExpressionHandle& a, float low)
    {
        float x = 0;
        if (constantFloat(a.get(), x))
            return number(std::max(x, low));
        return call("mdl::math::max(float,float)", {{"a", a}, {"b", number(low)}});
    }
    ExpressionHandle divide(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x = 0, y = 0;
        const bool ca = constantFloat(a.get(), x), cb = constantFloat(b.get(), y);
        if (ca && cb && y != 0.0f)
            return number(x / y);
        if (cb && y == 1.0f)
            return a;
        return call("mdl::operator/(float,float)", {{"x", a}, {"y", b}});
    }

    std::shared_ptr<const DefinitionData> definition(const std::string& name)
    {
        auto known = m_resources.definitions.find(name);
        if (known != m_resources.definitions.end())
            return known->second;
        const Handle<const mi::base::IInterface> element(m_transaction.access(name.c_str()));
        std::shared_ptr<const DefinitionData> data = definitionData(element.get());
        if (!data) {
            fail("the definition '" + name + "' is not available");
            return {};
        }
        m_resources.definitions[name] = data;
        return data;
    }

    // The ::df function of that name (its current overload).
    std::string dfName(const std::string& simple)
    {
        auto known = m_dfNames.find(simple);
        if (known != m_dfNames.end())
            return known->second;
        const Handle<const nl::IModule> module(m_transaction.access<nl::IModule>("mdl::df"));
        const Handle<const mi::IArray> overloads(module ? module->get_function_overloads(("mdl::df::" + simple).c_str()) : nullptr);
        for (Size i = 0; overloads && i < overloads->get_length(); ++i) {
            const Handle<const mi::IString> name(overloads->get_element<mi::IString>(i));
            if (name && std::string_view(name->get_c_str()).find('$') == std::string_view::npos)
                return m_dfNames[simple] = name->get_c_str();
        }
        fail("the function '::df::" + simple + "' is not available");
        return {};
    }

    // A call with the given arguments, the definition's defaults for the others.
    ExpressionHandle call(const std::string& name, const std::vector<std::pair<std::string, ExpressionHandle>>& given)
    {
        const std::shared_ptr<const DefinitionData> def = definition(name);
        if (!def)
            return {};
        std::vector<ExpressionHandle> args(def->parameters.size());
        for (const auto& [param, value] : given)
            for (Size i = 0; i < def->parameters.size(); ++i)
                if (def->parameters[i].name == param)
                    args[i] = value;
        ExpressionListHandle list = expressions::makeList();
        for (Size i = 0; i < def->parameters.size(); ++i) {
            ExpressionHandle value = args[i] ? args[i] : withArguments(def->parameters[i].defaultValue.get(), args);
            if (!value) {
                fail("'" + def->mdlName + "' needs its argument '" + def->parameters[i].name + "'");
                return {};
            }
            list->add_expression(def->parameters[i].name.c_str(), value.get());
        }
        return expressions::makeDirectCall(def->returnType, name, list);
    }
    ExpressionHandle dfCall(const std::string& simple, const std::vector<std::pair<std::string, ExpressionHandle>>& given)
    {
        const std::string name = dfName(simple);
        return name.empty() ? ExpressionHandle() : call(name, given);
    }

    // A parameter default with the parameters it names replaced by their arguments.
    ExpressionHandle withArguments(const nl::IExpression* e, const std::vector<ExpressionHandle>& args)
    {
        if (!e)
            return {};
        switch (e->get_kind()) {
        case nl::IExpression::EK_PARAMETER: {
            const Size index = static_cast<const nl::IExpression_parameter*>(e)->get_index();
            return index < args.size() ? args[index] : ExpressionHandle();
        }
        case nl::IExpression::EK_DIRECT_CALL: {
            const auto* c = static_cast<const nl::IExpression_direct_call*>(e);
            if (!definition(c->get_definition()))
                return {};
            const Handle<const nl::IExpression_list> in(c->get_arguments());
            ExpressionListHandle list = expressions::makeList();
            for (Size i = 0; i < in->get_size(); ++i) {
                const ExpressionHandle a = withArguments(ConstExpressionHandle(in->get_expression(i)).get(), args);
                if (!a)
                    return {};
                list->add_expression(in->get_name(i), a.get());
            }
            return expressions::makeDirectCall(TypeHandle(e->get_type()), c->get_definition(), list);
        }
        default: return expressions::clone(e);
        }
    }

    // ---- flattening

    void collect(const ExpressionHandle& e, const ExpressionHandle& weight, bool coated, std::vector<Lobe>& lobes,
                 std::vector<ExpressionHandle>& normals)
    {
        if (!e || !error.empty() || e->get_kind() == nl::IExpression::EK_CONSTANT)
            return; // the invalid BSDF reflects nothing
        const int s = semantic(e.get());
        auto arg = [&](const char* name) { return argument(e.get(), name); };
        switch (s) {
        case df::Diffuse:
            lobes.push_back({Lobe::Diffuse, weight, arg("tint"), arg("roughness")});
            return;
        case df::DiffuseTransmission:
        case df::Sheen:
            lobes.push_back({Lobe::Diffuse, weight, arg("tint"), number(0.0f)});
            return;
        case df::Measured:
            lobes.push_back({Lobe::Measured, weight, color(1, 1, 1), number(0.0f)});
            return;
        case df::Specular:
            lobes.push_back({coated ? Lobe::Dielectric : Lobe::Metal, weight, arg("tint"), number(0.0f)});
            return;
        case df::SimpleGlossy:
        case df::Backscattering:
        case df::BeckmannSmith:
        case df::GgxSmith:
        case df::BeckmannVcavities:
        case df::GgxVcavities:
        case df::Ward:
            lobes.push_back({coated ? Lobe::Dielectric : Lobe::Metal, weight, arg("tint"), arg("roughness_u")});
            return;
        case df::NormalizedMix:
        case df::ClampedMix:
        case df::UnboundedMix:
        case df::ColorNormalizedMix:
        case df::ColorClampedMix:
        case df::ColorUnboundedMix: {
            const ExpressionHandle components = arg("components");
            const bool colored = s == df::ColorNormalizedMix || s == df::ColorClampedMix || s == df::ColorUnboundedMix;
            for (Size i = 0;; ++i) {
                const ExpressionHandle component = argument(components.get(), std::to_string(i));
                if (!component)
                    break;
                const ExpressionHandle w = argument(component.get(), "weight");
                collect(argument(component.get(), "component"), mul(weight, colored ? average(w) : w), coated, lobes,
                        normals);
            }
            return;
        }
        case df::WeightedLayer:
        case df::ColorWeightedLayer:
        case df::FresnelLayer:
        case df::ColorFresnelLayer:
        case df::CustomCurveLayer:
        case df::ColorCustomCurveLayer:
        case df::MeasuredCurveLayer:
        case df::ColorMeasuredCurveLayer: {
            const bool colored = s == df::ColorWeightedLayer || s == df::ColorFresnelLayer
                                 || s == df::ColorCustomCurveLayer || s == df::ColorMeasuredCurveLayer;
            const ExpressionHandle w = colored ? average(arg("weight")) : arg("weight");
            normals.push_back(arg("normal"));
            // A weighted layer shares the energy: its glossy lobes stay metals. A Fresnel-type
            // layer puts a dielectric coat on the base, which it lets through whole or, on the
            // diffuse target, less the cover of the coat.
            const bool weighted = s == df::WeightedLayer || s == df::ColorWeightedLayer;
            collect(arg("layer"), mul(weight, w), coated || !weighted, lobes, normals);
            const ExpressionHandle below =
                weighted ? oneMinus(w) : (m_fresnelCover != 0.0f ? oneMinus(mul(w, number(m_fresnelCover))) : number(1.0f));
            collect(arg("base"), mul(weight, below), coated, lobes, normals);
            return;
        }
        case df::Tint:
        case df::DirectionalFactor: {
            const std::size_t first = lobes.size();
            collect(arg("base"), weight, coated, lobes, normals);
            ExpressionHandle factor = arg(s == df::Tint ? "tint" : "normal_tint");
            if (!factor)
                factor = arg("reflection_tint");
            for (std::size_t i = first; i < lobes.size() && factor; ++i)
                lobes[i].tint = tint(lobes[i].tint, factor);
            return;
        }
        case df::FresnelFactor: {
            const std::size_t first = lobes.size();
            collect(arg("base"), weight, coated, lobes, normals);
            for (std::size_t i = first; i < lobes.size(); ++i)
                if (lobes[i].kind == Lobe::Dielectric)
                    lobes[i].kind = Lobe::Metal;
            return;
        }
        case df::ThinFilm:
        case df::MeasuredCurveFactor:
        case df::MeasuredFactor: collect(arg("base"), weight, coated, lobes, normals); return;
        default: {
            const std::string name = e->get_kind() == nl::IExpression::EK_DIRECT_CALL
                                         ? static_cast<const nl::IExpression_direct_call*>(e.get())->get_definition()
                                         : "an expression";
            fail("cannot distil the BSDF '" + name + "'");
        }
        }
    }

    bool fail(const std::string& text)
    {
        if (error.empty())
            error = text;
        return false;
    }

private:
    nl::ITransaction& m_transaction;
    CompiledResources& m_resources;
    float m_fresnelCover;
    std::map<std::string, std::string> m_dfNames;
};

struct TargetOptions {
    bool layerNormal = false;
    float topLayerWeight = 0.0f;
};

// Whether the scattering already has the target's form.
bool inTargetForm(const Reducer& r, const std::string& target, const nl::IExpression* scattering)
{
    const int s = r.semantic(scattering);
    if (target == "diffuse")
        return s == df::Diffuse;
    if (target == "diffuse_glossy")
        return s == df::Diffuse || s == df::SimpleGlossy
               || (s == df::FresnelLayer && r.semantic(argument(scattering, "layer").get()) == df::SimpleGlossy
                   && r.semantic(argument(scattering, "base").get()) == df::Diffuse);
    // ue4: a clear coat or not, over a normal layer of weight 1 over a diffuse, a GGX metal or
    // the metal mix.
    // Shared, not copied: a copy of a shared expression is the tree of its paths.
    const ExpressionHandle normalLayer = s == df::CustomCurveLayer ? argument(scattering, "base")
                                                                    : mi::base::make_handle_dup(const_cast<nl::IExpression*>(scattering));
    float weight = 0.0f;
    if (r.semantic(normalLayer.get()) != df::WeightedLayer
        || !Reducer::constantFloat(argument(normalLayer.get(), "weight").get(), weight) || weight != 1.0f)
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
    return r.semantic(dielectric.get()) == df::CustomCurveLayer && r.semantic(metal.get()) == df::GgxVcavities
           && r.semantic(argument(dielectric.get(), "base").get()) == df::Diffuse && !argument(components.get(), "2");
}

// The lobes summed up. Lobes of weight 0 are left out.
struct LobeSummary {
    bool hasDiffuse = false, hasMetal = false, hasDielectric = false;
    ExpressionHandle diffuseAlbedo = Reducer::color(0, 0, 0);  // sum of weight x tint
    ExpressionHandle diffuseRoughness = Reducer::number(0);    // the first diffuse lobe's
    ExpressionHandle metalWeight = Reducer::number(0);         // sum of weights
    ExpressionHandle metalAlbedo = Reducer::color(0, 0, 0);    // sum of weight x tint
    ExpressionHandle dielectricWeight = Reducer::number(0);    // sum of weights
    ExpressionHandle dielectricAlbedo = Reducer::color(0, 0, 0); // sum of weight x tint
    ExpressionHandle dielectricTint;                           // the first dielectric lobe's
    ExpressionHandle measuredWeight = Reducer::number(0);      // sum of weights
    ExpressionHandle glossyRoughness;                          // the first metal's, else the first dielectric's; null: none

    bool hasGlossy() const { return hasMetal || hasDielectric; }
};

LobeSummary summarise(Reducer& r, const std::vector<Lobe>& lobes)
{
    LobeSummary s;
    ExpressionHandle dielectricRoughness;
    for (const Lobe& lobe : lobes) {
        float w = 1.0f;
        if (Reducer::constantFloat(lobe.weight.get(), w) && w == 0.0f)
            continue;
        const ExpressionHandle albedo = r.scale(lobe.tint, lobe.weight);
        switch (lobe.kind) {
        case Lobe::Diffuse:
            if (!s.hasDiffuse)
                s.diffuseRoughness = lobe.roughness;
            s.hasDiffuse = true;
            s.diffuseAlbedo = r.addColor(s.diffuseAlbedo, albedo);
            break;
        case Lobe::Metal:
            if (!s.hasMetal)
                s.glossyRoughness = lobe.roughness;
            s.hasMetal = true;
            s.metalWeight = r.add(s.metalWeight, lobe.weight);
            s.metalAlbedo = r.addColor(s.metalAlbedo, albedo);
            break;
        case Lobe::Dielectric:
            if (!s.hasDielectric) {
                dielectricRoughness = lobe.roughness;
                s.dielectricTint = lobe.tint;
            }
            s.hasDielectric = true;
            s.dielectricWeight = r.add(s.dielectricWeight, lobe.weight);
            s.dielectricAlbedo = r.addColor(s.dielectricAlbedo, albedo);
            break;
        case Lobe::Measured: s.measuredWeight = r.add(s.measuredWeight, lobe.weight); break;
        }
    }
    if (!s.glossyRoughness)
        s.glossyRoughness = dielectricRoughness;
    return s;
}

// "diffuse": one diffuse lobe reflecting what every lobe reflects (a dielectric coat the
// share "top_layer_weight" gives it, which the flattening took from the base; a measured BSDF
// white), as rough as the glossy lobe when there is one.
ExpressionHandle diffuseTarget(Reducer& r, const LobeSummary& s, float topLayerWeight)
{
    ExpressionHandle tint = r.addColor(s.diffuseAlbedo, s.metalAlbedo);
    tint = r.addColor(tint, r.scale(s.dielectricAlbedo, Reducer::number(topLayerWeight)));
    tint = r.addColor(tint, r.scale(Reducer::color(1, 1, 1), s.measuredWeight));
    const ExpressionHandle roughness = s.glossyRoughness ? s.glossyRoughness : s.diffuseRoughness;
    return r.dfCall("diffuse_reflection_bsdf", {{"tint", tint}, {"roughness", roughness}});
}

// "diffuse_glossy": one glossy lobe, the dielectric one or else the metal.
ExpressionHandle diffuseGlossyTarget(Reducer& r, const LobeSummary& s, const ExpressionHandle& normal)
{
    const ExpressionHandle diffuse = r.dfCall(
        "diffuse_reflection_bsdf", {{"tint", r.addColor(s.diffuseAlbedo, r.scale(Reducer::color(1, 1, 1), s.measuredWeight))}});
    if (!s.hasGlossy())
        return diffuse;
    const ExpressionHandle glossy = r.dfCall(
        "simple_glossy_bsdf",
        {{"tint", s.hasDielectric ? s.dielectricTint : s.metalAlbedo}, {"roughness_u", s.glossyRoughness}});
    if (!s.hasDiffuse)
        return glossy;
    return r.dfCall("fresnel_layer", {{"ior", Reducer::number(1.5f)},
                                      {"weight", s.hasDielectric ? s.dielectricWeight : s.metalWeight},
                                      {"layer", glossy}, {"base", diffuse}, {"normal", normal}});
}

// "ue4": a normal layer over the smallest form that holds the lobes: a diffuse of the base
// colour; a GGX metal of it; or the metal mix, whose dielectric half is a specular coat over
// the diffuse. Diffuse and metal lobes make the base colour together; the metallic is the
// metal's share of the two, each measured by its largest component; measured BSDFs reflect
// nothing here.
ExpressionHandle ue4Target(Reducer& r, const LobeSummary& s, const ExpressionHandle& normal)
{
    const ExpressionHandle baseColor = r.addColor(s.diffuseAlbedo, s.metalAlbedo);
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
        metallic = r.divide(metalPart, r.atLeast(r.add(metalPart, r.maxComponent(s.diffuseAlbedo)), 1e-6f));
    }
    const ExpressionHandle dielectric = r.dfCall(
        "custom_curve_layer",
        {{"normal_reflectivity", Reducer::number(0.04f)}, {"weight", s.dielectricWeight},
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

// The target's scattering built from the lobes.
ExpressionHandle rebuild(Reducer& r, const std::string& target, const TargetOptions& options,
                         const std::vector<Lobe>& lobes, const std::vector<ExpressionHandle>& normals)
{
    const LobeSummary summary = summarise(r, lobes);
    if (target == "diffuse")
        return diffuseTarget(r, summary, options.topLayerWeight);
    const ExpressionHandle normal = options.layerNormal && !normals.empty() && normals.front()
                                        ? normals.front()
                                        : r.call("mdl::state::normal()", {});
    return target == "diffuse_glossy" ? diffuseGlossyTarget(r, summary, normal) : ue4Target(r, summary, normal);
}

class DistillerApi final : public mi::base::Interface_implement<nl::IMdl_distiller_api> {
public:
    DistillerApi(DistillerTransactions transactions, std::shared_ptr<const RuntimeLog> log)
        : m_transactions(std::move(transactions)), m_log(std::move(log)) {}

    Size get_target_count() const override { return Targets.size(); }
    const char* get_target_name(Size index) const override { return index < Targets.size() ? Targets[index] : nullptr; }

    const nl::ICompiled_material* distill_material(const nl::ICompiled_material* material, const char* target,
                                                   const mi::IMap* options, Sint32* errors) const override
    {
        Sint32 ignored = 0;
        Sint32& code = errors ? *errors : ignored;
        const CompiledData* input = compiledData(material);
        if (!material || !target) {
            code = -1;
            return nullptr;
        }
        if (std::find_if(Targets.begin(), Targets.end(), [&](const char* t) { return std::string_view(t) == target; })
            == Targets.end()) {
            code = -2;
            return nullptr;
        }
        std::string error;
        const nl::ICompiled_material* result = input ? distill(*input, target, readOptions(options), error) : nullptr;
        if (!result) {
            if (m_log)
                m_log->error("Distilling to '" + std::string(target) + "' failed: "
                             + (input ? error : std::string("the material is not one of this runtime's")));
            code = -3;
            return nullptr;
        }
        code = 0;
        return result;
    }

    const nl::IBaker* create_baker(const nl::ICompiled_material* material, const char* path, nl::Baker_resource resource,
                                   mi::Uint32) const override
    {
        const CompiledData* data = compiledData(material);
        if (resource == nl::BAKE_ON_GPU)
            return refuse("Baking on the GPU is not available; bake on the CPU (resource 0).");
        if (!data || !path)
            return refuse("create_baker needs a compiled material of this runtime and a path.");
        const ConstExpressionHandle expression = lookupSubExpression(*data, path);
        if (!expression)
            return refuse("The compiled material has no sub-expression at '" + std::string(path) + "'.");
        std::string error;
        std::shared_ptr<const EvalProgram> program = EvalProgram::build(expression.get(), *data, error);
        Handle<const nl::IBaker> baker = program ? makeBaker(program, m_log, error) : Handle<const nl::IBaker>();
        if (!baker)
            return refuse("Cannot bake '" + std::string(path) + "': " + error + ".");
        return baker.extract();
    }

private:
    const nl::IBaker* refuse(const std::string& text) const
    {
        if (m_log)
            m_log->error(text);
        return nullptr;
    }

    static TargetOptions readOptions(const mi::IMap* options)
    {
        TargetOptions out;
        if (!options)
            return out;
        if (const Handle<const mi::IBoolean> layerNormal(options->get_value<mi::IBoolean>("layer_normal")); layerNormal)
            out.layerNormal = layerNormal->get_value();
        if (const Handle<const mi::IFloat32> weight(options->get_value<mi::IFloat32>("top_layer_weight")); weight)
            out.topLayerWeight = weight->get_value();
        return out;
    }

    const nl::ICompiled_material* distill(const CompiledData& input, const std::string& target,
                                          const TargetOptions& options, std::string& error) const
    {
        const Handle<nl::ITransaction> transaction = m_transactions ? m_transactions() : Handle<nl::ITransaction>();
        if (!transaction) {
            error = "the module '::df' is not available";
            return nullptr;
        }
        auto resources = std::make_shared<CompiledResources>(*input.resources);
        Reducer reducer(*transaction, *resources, target == "diffuse" ? options.topLayerWeight : 0.0f);
        CompiledData output = input;
        output.resources = resources;
        std::unordered_map<const nl::IExpression*, ExpressionHandle> expanded;
        output.body = expand(input, input.body.get(), expanded);
        output.temporaries.clear();
        const ExpressionHandle surface = argument(output.body.get(), "surface");
        const ExpressionHandle scattering = argument(surface.get(), "scattering");
        if (!scattering) {
            error = "the material has no surface scattering";
            transaction->abort();
            return nullptr;
        }
        if (!inTargetForm(reducer, target, scattering.get())) {
            std::vector<Lobe> lobes;
            std::vector<ExpressionHandle> normals;
            reducer.collect(scattering, Reducer::number(1.0f), false, lobes, normals);
            const ExpressionHandle rebuilt = reducer.error.empty() ? rebuild(reducer, target, options, lobes, normals)
                                                                   : ExpressionHandle();
            const ExpressionHandle emission = argument(surface.get(), "emission");
            const std::string surfaceName = surface->get_kind() == nl::IExpression::EK_DIRECT_CALL
                                                ? static_cast<const nl::IExpression_direct_call*>(surface.get())->get_definition()
                                                : "mdl::material_surface(bsdf,material_emission)";
            const ExpressionHandle newSurface =
                rebuilt ? reducer.call(surfaceName, {{"scattering", rebuilt}, {"emission", emission}}) : ExpressionHandle();
            if (!newSurface || !reducer.error.empty()) {
                error = reducer.error.empty() ? "the target could not be built" : reducer.error;
                transaction->abort();
                return nullptr;
            }
            const auto* body = static_cast<const nl::IExpression_direct_call*>(output.body.get());
            const Handle<const nl::IExpression_list> args(body->get_arguments());
            // The other arguments as they are: a copy of a shared expression is a tree.
            ExpressionListHandle list = expressions::makeList();
            for (Size i = 0; i < args->get_size(); ++i)
                list->add_expression(args->get_name(i), ConstExpressionHandle(args->get_expression(i)).get());
            list->set_expression("surface", newSurface.get());
            output.body = expressions::makeDirectCall(TypeHandle(body->get_type()), body->get_definition(), list);
        }
        transaction->abort(); // only read
        shareSubExpressions(output);
        const InterfaceHandle made = makeCompiledMaterial(std::move(output));
        return made->get_interface<nl::ICompiled_material>();
    }

    DistillerTransactions m_transactions;
    std::shared_ptr<const RuntimeLog> m_log;
};

} // namespace

nl::IMdl_distiller_api* createDistillerApi(DistillerTransactions transactions, std::shared_ptr<const RuntimeLog> log)
{
    return new DistillerApi(std::move(transactions), std::move(log));
}

} // namespace mdlrt
