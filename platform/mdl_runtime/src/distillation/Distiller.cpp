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
    enum Kind { Diffuse, Metal, Dielectric };
    Kind kind = Diffuse;
    ExpressionHandle weight;       // float
    ExpressionHandle tint;         // color
    ExpressionHandle roughness;    // float
    ExpressionHandle transmission; // float: the share it lets through (ue4 only); null: none
    // A glossy lobe's scatter mode: it reflects, transmits, or both.
    bool reflects = true, transmits = false;
};

// What the flattening reads differently per target.
struct FlatteningRules {
    // The share of what lies below that a Fresnel-type layer of weight 1 takes (the diffuse
    // target's "top_layer_weight"; 0 lets the base through whole).
    float fresnelCover = 0.0f;
    // An anisotropic lobe's roughness: the mean of the two (else the smaller).
    bool meanRoughness = false;
    // A transmitting glossy lobe reflects its tint squared and lets 0.9 x its tint's average
    // through; one that only transmits is a diffuse of its tint that lets as much through.
    bool transmissionAsOpacity = false;
    // Colour weights of Fresnel-type layers and the two-tint form fold channel by channel: the
    // target keeps one colour where the others keep lobes apart.
    bool foldChannels = false;
};

// The share of a thin sheet's light that it reflects at normal incidence (two faces of ior 1.5,
// 0.04 each): the two-tint form's reflection tint takes it, its transmission tint the rest.
constexpr float SheetReflectance = 0.08f;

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
    Reducer(nl::ITransaction& transaction, CompiledResources& resources, FlatteningRules rules)
        : m_transaction(transaction), m_resources(resources), m_rules(rules) {}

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
    ExpressionHandle scaleColor(const ExpressionHandle& c, float k) { return scale(c, number(k)); }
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
    // a - b and a / b, channel by channel.
    ExpressionHandle subtractColor(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x[3], y[3];
        if (constantColor(a.get(), x) && constantColor(b.get(), y))
            return color(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
        return call("mdl::operator-(color,color)", {{"x", a}, {"y", b}});
    }
    ExpressionHandle divideColor(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x[3], y[3];
        if (constantColor(a.get(), x) && constantColor(b.get(), y) && y[0] != 0.0f && y[1] != 0.0f && y[2] != 0.0f)
            return color(x[0] / y[0], x[1] / y[1], x[2] / y[2]);
        return call("mdl::operator/(color,color)", {{"x", a}, {"y", b}});
    }
    // A colour weight as one number.
    ExpressionHandle luminance(const ExpressionHandle& c)
    {
        float k[3];
        if (constantColor(c.get(), k))
            return number(0.212671f * k[0] + 0.715160f * k[1] + 0.072169f * k[2]);
        return call("mdl::math::luminance(color)", {{"a", c}});
    }
    // A weight or a roughness held to [0, 1], as every layerer clamps its weight.
    ExpressionHandle saturate(const ExpressionHandle& a)
    {
        float x = 0;
        if (constantFloat(a.get(), x))
            return number(std::clamp(x, 0.0f, 1.0f));
        return call("mdl::math::saturate(float)", {{"a", a}});
    }
    ExpressionHandle saturateColor(const ExpressionHandle& c)
    {
        float k[3];
        if (constantColor(c.get(), k))
            return color(std::clamp(k[0], 0.0f, 1.0f), std::clamp(k[1], 0.0f, 1.0f), std::clamp(k[2], 0.0f, 1.0f));
        return call("mdl::math::saturate(color)", {{"a", c}});
    }
    ExpressionHandle minimum(const ExpressionHandle& a, const ExpressionHandle& b)
    {
        float x = 0, y = 0;
        if (constantFloat(a.get(), x) && constantFloat(b.get(), y))
            return number(std::min(x, y));
        return call("mdl::math::min(float,float)", {{"a", a}, {"b", b}});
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
                fail("'" + std::string(def->mdlName()) + "' needs its argument '" + def->parameters[i].name + "'");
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

    // Whether the expression is the call state::normal(): the normal a layer has by default.
    static bool isStateNormal(const nl::IExpression* e)
    {
        return e && e->get_kind() == nl::IExpression::EK_DIRECT_CALL
               && std::string_view(static_cast<const nl::IExpression_direct_call*>(e)->get_definition()) == "mdl::state::normal()";
    }

    // A layer's own normal blended with the one below by the layer's weight; null when the
    // layer has none of its own.
    ExpressionHandle layerNormal(const ExpressionHandle& normal, const ExpressionHandle& weight)
    {
        if (!normal || isStateNormal(normal.get()))
            return {};
        float w = 0;
        if (constantFloat(weight.get(), w) && w == 1.0f)
            return normal;
        const auto scaled = [&](const ExpressionHandle& n, const ExpressionHandle& k) {
            return call("mdl::operator*(float3,float)", {{"x", n}, {"y", k}});
        };
        const ExpressionHandle sum = call("mdl::operator+(float3,float3)",
                                          {{"x", scaled(normal, weight)}, {"y", scaled(call("mdl::state::normal()", {}), oneMinus(weight))}});
        return call("mdl::math::normalize(float3)", {{"a", sum}});
    }

    // A glossy lobe's roughness: the smaller of an anisotropic pair, or their mean.
    ExpressionHandle glossyRoughness(const nl::IExpression* e)
    {
        const ExpressionHandle u = argument(e, "roughness_u"), v = argument(e, "roughness_v");
        float x = 0, y = 0;
        if (!v || u.get() == v.get() || (constantFloat(u.get(), x) && constantFloat(v.get(), y) && x == y))
            return u;
        return m_rules.meanRoughness ? mul(add(u, v), number(0.5f)) : minimum(u, v);
    }

    // The reflectance at normal incidence of a complex index of refraction n + ik.
    ExpressionHandle normalReflectance(const ExpressionHandle& n, const ExpressionHandle& k)
    {
        const ExpressionHandle one = color(1, 1, 1);
        const ExpressionHandle k2 = tint(k, k);
        const ExpressionHandle below = subtractColor(n, one), above = addColor(n, one);
        return divideColor(addColor(tint(below, below), k2), addColor(tint(above, above), k2));
    }

    // Tints the lobes from `first` on.
    void tintLobes(std::vector<Lobe>& lobes, std::size_t first, const ExpressionHandle& factor)
    {
        for (std::size_t i = first; i < lobes.size() && factor; ++i)
            lobes[i].tint = tint(lobes[i].tint, factor);
    }

    // The two-tint form: what a lobe reflects takes the reflection tint, what it lets through
    // the transmission tint. Folded into one colour, a lobe that does both takes them by a thin
    // sheet's shares; kept apart, its colour takes the reflection tint and the share it lets
    // through (ue4's cut-out) the transmission tint's average.
    void twoTints(std::vector<Lobe>& lobes, std::size_t first, const ExpressionHandle& reflection,
                  const ExpressionHandle& transmission)
    {
        for (std::size_t i = first; i < lobes.size(); ++i) {
            Lobe& lobe = lobes[i];
            if (lobe.transmission)
                lobe.transmission = mul(lobe.transmission, average(transmission));
            if (!lobe.transmits || lobe.transmission) {
                lobe.tint = tint(lobe.tint, lobe.reflects ? reflection : transmission);
                continue;
            }
            const ExpressionHandle both =
                addColor(scaleColor(reflection, SheetReflectance), scaleColor(transmission, 1.0f - SheetReflectance));
            lobe.tint = tint(lobe.tint, !lobe.reflects ? transmission : m_rules.foldChannels ? both : reflection);
        }
    }

    void glossyLobe(const nl::IExpression* e, const ExpressionHandle& weight, bool coated, ExpressionHandle roughness,
                    std::vector<Lobe>& lobes)
    {
        Lobe lobe{coated ? Lobe::Dielectric : Lobe::Metal, weight, argument(e, "tint"), std::move(roughness), {}};
        // The scatter mode: scatter_reflect (0), scatter_transmit (1), scatter_reflect_transmit (2).
        const ExpressionHandle mode = argument(e, "mode");
        if (mode && mode->get_kind() == nl::IExpression::EK_CONSTANT) {
            const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(mode.get())->get_value());
            const int code = value->get_kind() == nl::IValue::VK_ENUM
                                 ? static_cast<const nl::IValue_enum*>(value.get())->get_value()
                                 : 0;
            lobe.transmits = code != 0;
            lobe.reflects = code != 1;
        }
        if (lobe.transmits && m_rules.transmissionAsOpacity) {
            lobe.transmission = mul(weight, mul(number(0.9f), average(lobe.tint)));
            if (lobe.reflects) {
                lobe.tint = tint(lobe.tint, lobe.tint);
            } else {
                // It reflects nothing: what comes back is what it lets through, diffused.
                lobe.kind = Lobe::Diffuse;
                lobe.roughness = number(0.0f);
            }
        }
        lobes.push_back(lobe);
    }

    void collect(const ExpressionHandle& e, const ExpressionHandle& weight, bool coated, std::vector<Lobe>& lobes,
                 std::vector<ExpressionHandle>& normals)
    {
        if (!e || !error.empty() || e->get_kind() == nl::IExpression::EK_CONSTANT)
            return; // the invalid BSDF reflects nothing
        const int s = semantic(e.get());
        auto arg = [&](const char* name) { return argument(e.get(), name); };
        switch (s) {
        case df::Diffuse:
            lobes.push_back({Lobe::Diffuse, weight, arg("tint"), arg("roughness"), {}});
            return;
        case df::DiffuseTransmission:
            lobes.push_back({Lobe::Diffuse, weight, arg("tint"), number(0.0f), {}});
            return;
        case df::Measured: return; // reflects nothing on every target
        case df::Sheen: glossyLobe(e.get(), weight, coated, arg("roughness"), lobes); return;
        case df::Specular: glossyLobe(e.get(), weight, coated, number(0.0f), lobes); return;
        case df::SimpleGlossy:
        case df::Backscattering:
        case df::BeckmannSmith:
        case df::GgxSmith:
        case df::BeckmannVcavities:
        case df::GgxVcavities:
        case df::Ward: glossyLobe(e.get(), weight, coated, glossyRoughness(e.get()), lobes); return;
        case df::NormalizedMix:
        case df::ClampedMix:
        case df::UnboundedMix:
        case df::ColorNormalizedMix:
        case df::ColorClampedMix:
        case df::ColorUnboundedMix: {
            const ExpressionHandle components = arg("components");
            const bool colored = s == df::ColorNormalizedMix || s == df::ColorClampedMix || s == df::ColorUnboundedMix;
            // The weights as they are, also where they sum above 1: the reference distiller's
            // bakes do not normalise them.
            for (Size i = 0;; ++i) {
                const ExpressionHandle component = argument(components.get(), std::to_string(i));
                if (!component)
                    break;
                const ExpressionHandle w = argument(component.get(), "weight");
                collect(argument(component.get(), "component"), mul(weight, colored ? luminance(w) : w), coated, lobes,
                        normals);
            }
            return;
        }
        case df::ColorWeightedLayer: {
            // Channel by channel: the layer's lobes tinted by the weight, the base's by 1 - weight.
            const ExpressionHandle w = saturateColor(arg("weight"));
            if (const ExpressionHandle n = layerNormal(arg("normal"), luminance(w)))
                normals.push_back(n);
            std::size_t first = lobes.size();
            collect(arg("layer"), weight, coated, lobes, normals);
            tintLobes(lobes, first, w);
            first = lobes.size();
            collect(arg("base"), weight, coated, lobes, normals);
            tintLobes(lobes, first, subtractColor(color(1, 1, 1), w));
            return;
        }
        case df::WeightedLayer:
        case df::FresnelLayer:
        case df::ColorFresnelLayer:
        case df::CustomCurveLayer:
        case df::ColorCustomCurveLayer:
        case df::MeasuredCurveLayer:
        case df::ColorMeasuredCurveLayer: {
            const bool colored = s == df::ColorFresnelLayer || s == df::ColorCustomCurveLayer || s == df::ColorMeasuredCurveLayer;
            // Every layerer clamps its weight to [0, 1].
            const ExpressionHandle colorWeight = colored ? saturateColor(arg("weight")) : ExpressionHandle();
            const ExpressionHandle w = colored ? luminance(colorWeight) : saturate(arg("weight"));
            if (const ExpressionHandle n = layerNormal(arg("normal"), w))
                normals.push_back(n);
            // A weighted layer shares the energy: its glossy lobes stay metals. A Fresnel-type
            // layer puts a dielectric coat on the base, which it lets through whole or, on the
            // diffuse target, less the cover of the coat.
            const bool weighted = s == df::WeightedLayer;
            if (colored && m_rules.foldChannels && m_rules.fresnelCover != 0.0f) {
                // Channel by channel: the coat tinted by the weight, the base by 1 - cover x weight.
                std::size_t first = lobes.size();
                collect(arg("layer"), weight, true, lobes, normals);
                tintLobes(lobes, first, colorWeight);
                first = lobes.size();
                collect(arg("base"), weight, coated, lobes, normals);
                tintLobes(lobes, first, subtractColor(color(1, 1, 1), scaleColor(colorWeight, m_rules.fresnelCover)));
                return;
            }
            collect(arg("layer"), mul(weight, w), coated || !weighted, lobes, normals);
            const ExpressionHandle below = weighted ? oneMinus(w)
                                           : (m_rules.fresnelCover != 0.0f ? oneMinus(mul(w, number(m_rules.fresnelCover)))
                                                                           : number(1.0f));
            collect(arg("base"), mul(weight, below), coated, lobes, normals);
            return;
        }
        case df::Tint:
        case df::DirectionalFactor: {
            const std::size_t first = lobes.size();
            collect(arg("base"), weight, coated, lobes, normals);
            if (const ExpressionHandle through = arg("transmission_tint")) {
                twoTints(lobes, first, arg("reflection_tint"), through);
                return;
            }
            tintLobes(lobes, first, arg(s == df::Tint ? "tint" : "normal_tint"));
            return;
        }
        case df::FresnelFactor:
        case df::MeasuredCurveFactor: {
            // A metal's colour is its reflectance at normal incidence: of the complex index of
            // refraction, or the curve's first value.
            const std::size_t first = lobes.size();
            collect(arg("base"), weight, coated, lobes, normals);
            for (std::size_t i = first; i < lobes.size(); ++i)
                if (lobes[i].kind == Lobe::Dielectric)
                    lobes[i].kind = Lobe::Metal;
            tintLobes(lobes, first,
                      s == df::FresnelFactor ? normalReflectance(arg("ior"), arg("extinction_coefficient"))
                                             : argument(arg("curve_values").get(), "0"));
            return;
        }
        case df::ThinFilm:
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
    FlatteningRules m_rules;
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
    // The metals' roughness averaged by their weights, else the dielectrics'; null: none.
    ExpressionHandle glossyRoughness;
    ExpressionHandle transmission = Reducer::number(0);        // sum of what transmitting lobes let through

    bool hasGlossy() const { return hasMetal || hasDielectric; }
};

// The roughness of lobes of one kind averaged by their weights: one lobe's own, or the sum of
// weight x roughness over the summed weight.
struct RoughnessAverage
{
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
        float w = 1.0f;
        if (Reducer::constantFloat(lobe.weight.get(), w) && w == 0.0f)
            continue;
        const ExpressionHandle albedo = r.scale(lobe.tint, lobe.weight);
        if (lobe.transmission)
            s.transmission = r.add(s.transmission, lobe.transmission);
        switch (lobe.kind) {
        case Lobe::Diffuse:
            if (!s.hasDiffuse)
                s.diffuseRoughness = r.saturate(lobe.roughness);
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
            break;
        }
    }
    s.glossyRoughness =
        s.hasMetal ? metalRoughness.value(r, s.metalWeight) : dielectricRoughness.value(r, s.dielectricWeight);
    return s;
}

// "diffuse": one diffuse lobe reflecting what every lobe reflects (a dielectric coat the
// share "top_layer_weight" gives it, which the flattening took from the base) plus the surface's
// emission, as rough as the glossy lobe when there is one.
ExpressionHandle diffuseTarget(Reducer& r, const LobeSummary& s, float topLayerWeight, const ExpressionHandle& emission)
{
    ExpressionHandle tint = r.addColor(s.diffuseAlbedo, s.metalAlbedo);
    tint = r.addColor(tint, r.scale(s.dielectricAlbedo, Reducer::number(topLayerWeight)));
    if (emission)
        tint = r.addColor(tint, emission);
    const ExpressionHandle roughness = s.glossyRoughness ? s.glossyRoughness : s.diffuseRoughness;
    return r.dfCall("diffuse_reflection_bsdf", {{"tint", tint}, {"roughness", roughness}});
}

// "diffuse_glossy": one glossy lobe, the dielectric one or else the metal.
ExpressionHandle diffuseGlossyTarget(Reducer& r, const LobeSummary& s, const ExpressionHandle& normal)
{
    const ExpressionHandle diffuse = r.dfCall("diffuse_reflection_bsdf", {{"tint", s.diffuseAlbedo}});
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
// the diffuse. Diffuse and metal lobes make the base colour together; the metallic is the
// metal's share of the two, each measured by its largest component.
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
// A directional factor over glossy lobes is a coat of weight 1 and their roughness too: its
// grazing tint is a curve over what lies below, which it tints as before.
struct ClearCoat {
    ExpressionHandle weight, roughness, normal, base;
};

bool findClearCoat(Reducer& r, const ExpressionHandle& scattering, ClearCoat& coat)
{
    const int s = r.semantic(scattering.get());
    if (s == df::DirectionalFactor) {
        std::vector<Lobe> lobes;
        std::vector<ExpressionHandle> normals;
        r.collect(scattering, Reducer::number(1.0f), false, lobes, normals);
        const LobeSummary below = summarise(r, lobes);
        if (!below.hasGlossy())
            return false;
        coat = {Reducer::number(1.0f), below.glossyRoughness, {}, scattering};
        return r.error.empty();
    }
    const bool curve = s == df::CustomCurveLayer || s == df::ColorCustomCurveLayer;
    if (!curve && s != df::FresnelLayer && s != df::ColorFresnelLayer)
        return false;
    const ExpressionHandle layer = argument(scattering.get(), "layer");
    std::vector<Lobe> lobes;
    std::vector<ExpressionHandle> normals;
    r.collect(layer, Reducer::number(1.0f), true, lobes, normals);
    const LobeSummary coatLobes = summarise(r, lobes);
    if (!coatLobes.hasGlossy() || coatLobes.hasDiffuse)
        return false;
    const ExpressionHandle base = argument(scattering.get(), "base");
    lobes.clear();
    r.collect(base, Reducer::number(1.0f), false, lobes, normals);
    if (!curve && r.semantic(layer.get()) != df::DirectionalFactor && !summarise(r, lobes).hasGlossy())
        return false;
    const ExpressionHandle weight = argument(scattering.get(), "weight");
    const bool colored = s == df::ColorCustomCurveLayer || s == df::ColorFresnelLayer;
    coat = {colored ? r.luminance(r.saturateColor(weight)) : r.saturate(weight), coatLobes.glossyRoughness,
            argument(scattering.get(), "normal"), base};
    return r.error.empty();
}

// What a target makes of the material's scattering.
struct DistilledScattering {
    ExpressionHandle scattering;
    ExpressionHandle transmission; // float: the share transmitting lobes let through (ue4)
};

// The target's scattering built from the lobes. `normal` stands where no layer has one (the
// geometry's normal, else the state's); `emission` is the surface's emitted intensity (null:
// none).
DistilledScattering distilScattering(Reducer& r, const std::string& target, const TargetOptions& options,
                                     const ExpressionHandle& scattering, const ExpressionHandle& normal,
                                     const ExpressionHandle& emission)
{
    ClearCoat coat;
    const bool coated = target == "ue4" && findClearCoat(r, scattering, coat);
    std::vector<Lobe> lobes;
    std::vector<ExpressionHandle> normals;
    r.collect(coated ? coat.base : scattering, Reducer::number(1.0f), false, lobes, normals);
    if (!r.error.empty())
        return {};
    const LobeSummary summary = summarise(r, lobes);
    if (target == "diffuse")
        return {diffuseTarget(r, summary, options.topLayerWeight, emission), summary.transmission};
    const ExpressionHandle layerNormal = options.layerNormal && !normals.empty() ? normals.front() : normal;
    if (target == "diffuse_glossy")
        return {diffuseGlossyTarget(r, summary, layerNormal), summary.transmission};
    ExpressionHandle built = ue4Target(r, summary, layerNormal);
    if (coated && built) {
        const bool ownNormal = options.layerNormal && coat.normal && !Reducer::isStateNormal(coat.normal.get());
        built = r.dfCall("custom_curve_layer",
                         {{"normal_reflectivity", Reducer::number(0.04f)}, {"weight", coat.weight},
                          {"layer", r.dfCall("microfacet_ggx_vcavities_bsdf", {{"roughness_u", coat.roughness}})},
                          {"base", built}, {"normal", ownNormal ? coat.normal : normal}});
    }
    return {built, summary.transmission};
}

// The intensity a surface emits; null when it has no emission distribution.
ExpressionHandle emittedIntensity(const nl::IExpression* surface)
{
    const ExpressionHandle emission = argument(surface, "emission");
    const ExpressionHandle edf = argument(emission.get(), "emission");
    return edf && edf->get_kind() == nl::IExpression::EK_DIRECT_CALL ? argument(emission.get(), "intensity") : ExpressionHandle();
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
        const auto base = data->baseBodies ? EvalProgram::BaseFunctions::Bodies : EvalProgram::BaseFunctions::Rules;
        std::shared_ptr<const EvalProgram> program = EvalProgram::build(expression.get(), *data, error, base);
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
        FlatteningRules rules;
        rules.fresnelCover = target == "diffuse" ? options.topLayerWeight : 0.0f;
        rules.meanRoughness = target == "diffuse";
        rules.transmissionAsOpacity = target == "ue4";
        rules.foldChannels = target == "diffuse";
        Reducer reducer(*transaction, *resources, rules);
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
        const ExpressionHandle emission = target == "diffuse" ? emittedIntensity(surface.get()) : ExpressionHandle();
        if (!inTargetForm(reducer, target, scattering.get()) || emission) {
            // The geometry's normal is the normal "for all calculations" at the surface: it
            // becomes the layer normal where no layer has one of its own.
            const ExpressionHandle geometry = argument(output.body.get(), "geometry");
            ExpressionHandle geometryNormal = argument(geometry.get(), "normal");
            if (Reducer::isStateNormal(geometryNormal.get()))
                geometryNormal = {};
            const ExpressionHandle stateNormal = reducer.call("mdl::state::normal()", {});
            const DistilledScattering distilled = distilScattering(reducer, target, options, scattering,
                                                                   geometryNormal ? geometryNormal : stateNormal, emission);
            const std::string surfaceName = surface->get_kind() == nl::IExpression::EK_DIRECT_CALL
                                                ? static_cast<const nl::IExpression_direct_call*>(surface.get())->get_definition()
                                                : "mdl::material_surface(bsdf,material_emission)";
            const ExpressionHandle newSurface =
                distilled.scattering ? reducer.call(surfaceName, {{"scattering", distilled.scattering},
                                                                  {"emission", argument(surface.get(), "emission")}})
                                     : ExpressionHandle();
            // Transmission is cut out of the opacity; a normal moved into the layers leaves the
            // geometry's.
            float through = 0.0f;
            const bool transmits = distilled.transmission
                                   && !(Reducer::constantFloat(distilled.transmission.get(), through) && through == 0.0f);
            const bool normalMoved = geometryNormal && target != "diffuse";
            ExpressionHandle newGeometry;
            if (newSurface && (transmits || normalMoved)) {
                const ExpressionHandle cutout = argument(geometry.get(), "cutout_opacity");
                const std::string geometryName =
                    geometry && geometry->get_kind() == nl::IExpression::EK_DIRECT_CALL
                        ? static_cast<const nl::IExpression_direct_call*>(geometry.get())->get_definition()
                        : "mdl::material_geometry(float3,float,float3)";
                newGeometry = reducer.call(
                    geometryName,
                    {{"displacement", argument(geometry.get(), "displacement")},
                     {"cutout_opacity",
                      transmits ? reducer.saturate(reducer.mul(cutout, reducer.oneMinus(distilled.transmission)))
                                : cutout},
                     {"normal", normalMoved ? stateNormal : argument(geometry.get(), "normal")}});
            }
            if (!newSurface || !reducer.error.empty() || ((transmits || normalMoved) && !newGeometry)) {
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
            if (newGeometry)
                list->set_expression("geometry", newGeometry.get());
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
