/*
 * Builds MDL expressions with constants folded on the way, and flattens a tree of BSDF calls into
 * a list of weighted, tinted lobes. The collect methods call one another down the tree, passing
 * the weight gathered so far; leaves append lobes, and on the way back each node tints or adjusts
 * those its subtree appended, from a remembered index on. Definitions loaded from the transaction
 * are kept in the shared resources, where the finished material finds them. The first failure is
 * stored and collecting stops there, while builders return null, so a caller must look at the
 * failure before it trusts a result.
 */
#include "platform/mdl_runtime/src/distillation/Reducer.h"

#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <algorithm>
#include <string_view>

namespace mdlrt {
namespace {

using mi::Size;
using mi::base::Handle;

// The share of a thin sheet's light that it reflects at normal incidence (two faces of ior 1.5,
// 0.04 each): the two-tint form's reflection tint takes it, its transmission tint the rest.
constexpr float SheetReflectance = 0.08f;
// The reflectance at normal incidence of ue4's specular at its top, 1.
constexpr float Ue4SpecularReflectance = 0.08f;

} // namespace

// Null for a null expression or an unknown name, so lookups can be chained without tests in
// between. The result is the found expression itself, not a copy, with a reference of its own; as
// others may share it, it should only be read or passed on.
ExpressionHandle argument(const nl::IExpression* e, const std::string& name)
{
    const ConstExpressionHandle found = e ? pathStep(e, name) : ConstExpressionHandle();
    return found ? mi::base::make_handle_dup(const_cast<nl::IExpression*>(found.get())) : ExpressionHandle();
}

// Looks only at definitions already recorded and loads none. 0 stands for anything that is not a
// call of a recorded definition, which sends collect to its default case.
int Reducer::semantic(const nl::IExpression* e) const
{
    if (!e || e->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        return 0;
    const auto it = m_resources.definitions.find(static_cast<const nl::IExpression_direct_call*>(e)->get_definition());
    return it == m_resources.definitions.end() ? 0 : static_cast<int>(it->second->semantic);
}

// Only a constant of type float counts; an int or double constant gives nothing, as does a null
// expression. Comparing the result with a number is then false for anything that is not constant,
// which several callers use.
std::optional<float> Reducer::constantFloat(const nl::IExpression* e)
{
    if (!e || e->get_kind() != nl::IExpression::EK_CONSTANT)
        return std::nullopt;
    const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(e)->get_value());
    if (value->get_kind() != nl::IValue::VK_FLOAT)
        return std::nullopt;
    return static_cast<const nl::IValue_float*>(value.get())->get_value();
}

// Gives the three channels in order, or nothing unless the expression is a colour constant.
std::optional<Reducer::Rgb> Reducer::constantColor(const nl::IExpression* e)
{
    if (!e || e->get_kind() != nl::IExpression::EK_CONSTANT)
        return std::nullopt;
    const ConstValueHandle value(static_cast<const nl::IExpression_constant*>(e)->get_value());
    if (value->get_kind() != nl::IValue::VK_COLOR)
        return std::nullopt;
    const auto* compound = static_cast<const nl::IValue_compound*>(value.get());
    Rgb c;
    for (Size i = 0; i < 3; ++i)
        c[i] = static_cast<const nl::IValue_float*>(ConstValueHandle(compound->get_value(i)).get())->get_value();
    return c;
}

// Folds 0 and 1 even when the other factor is computed. Each test returns the operand that is
// already the answer: for 1 x b that is b, and for a x 0 it is b again, the zero itself.
ExpressionHandle Reducer::mul(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<float> x = constantFloat(a.get()), y = constantFloat(b.get());
    if (x && y)
        return number(*x * *y);
    if ((x && *x == 1.0f) || (y && *y == 0.0f))
        return b;
    if ((y && *y == 1.0f) || (x && *x == 0.0f))
        return a;
    return call("mdl::operator*(float,float)", {{"x", a}, {"y", b}});
}

// A zero on either side drops out, so sums that start from 0 do not pile up calls.
ExpressionHandle Reducer::add(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<float> x = constantFloat(a.get()), y = constantFloat(b.get());
    if (x && y)
        return number(*x + *y);
    if (x && *x == 0.0f)
        return b;
    if (y && *y == 0.0f)
        return a;
    return call("mdl::operator+(float,float)", {{"x", a}, {"y", b}});
}

ExpressionHandle Reducer::oneMinus(const ExpressionHandle& a)
{
    if (const std::optional<float> x = constantFloat(a.get()))
        return number(1.0f - *x);
    return call("mdl::operator-(float,float)", {{"x", number(1.0f)}, {"y", a}});
}

// A weight of 1 returns the colour as it is, also when the colour is computed; a weight of 0 is
// folded only for a constant colour.
ExpressionHandle Reducer::scale(const ExpressionHandle& c, const ExpressionHandle& w)
{
    const std::optional<Rgb> k = constantColor(c.get());
    const std::optional<float> x = constantFloat(w.get());
    if (k && x)
        return color((*k)[0] * *x, (*k)[1] * *x, (*k)[2] * *x);
    if (x && *x == 1.0f)
        return c;
    return call("mdl::operator*(color,float)", {{"x", c}, {"y", w}});
}

ExpressionHandle Reducer::tint(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<Rgb> x = constantColor(a.get()), y = constantColor(b.get());
    if (x && y)
        return color((*x)[0] * (*y)[0], (*x)[1] * (*y)[1], (*x)[2] * (*y)[2]);
    return call("mdl::operator*(color,color)", {{"x", a}, {"y", b}});
}

// The comparisons hold only for a constant black, as an empty optional never equals a colour.
ExpressionHandle Reducer::addColor(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<Rgb> x = constantColor(a.get()), y = constantColor(b.get());
    if (x && y)
        return color((*x)[0] + (*y)[0], (*x)[1] + (*y)[1], (*x)[2] + (*y)[2]);
    if (x == Rgb{0.0f, 0.0f, 0.0f})
        return b;
    if (y == Rgb{0.0f, 0.0f, 0.0f})
        return a;
    return call("mdl::operator+(color,color)", {{"x", a}, {"y", b}});
}

// Channels may become negative; nothing is clamped here.
ExpressionHandle Reducer::subtractColor(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<Rgb> x = constantColor(a.get()), y = constantColor(b.get());
    if (x && y)
        return color((*x)[0] - (*y)[0], (*x)[1] - (*y)[1], (*x)[2] - (*y)[2]);
    return call("mdl::operator-(color,color)", {{"x", a}, {"y", b}});
}

// Folded only when no channel of the divisor is 0. One zero channel leaves the whole division to
// the call, evaluated later.
ExpressionHandle Reducer::divideColor(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<Rgb> x = constantColor(a.get()), y = constantColor(b.get());
    if (x && y && (*y)[0] != 0.0f && (*y)[1] != 0.0f && (*y)[2] != 0.0f)
        return color((*x)[0] / (*y)[0], (*x)[1] / (*y)[1], (*x)[2] / (*y)[2]);
    return call("mdl::operator/(color,color)", {{"x", a}, {"y", b}});
}

// The three factors add up to 1, so white has luminance 1 and a grey keeps its value.
ExpressionHandle Reducer::luminance(const ExpressionHandle& c)
{
    if (const std::optional<Rgb> k = constantColor(c.get()))
        return number(0.212671f * (*k)[0] + 0.715160f * (*k)[1] + 0.072169f * (*k)[2]);
    return call("mdl::math::luminance(color)", {{"a", c}});
}

ExpressionHandle Reducer::saturate(const ExpressionHandle& a)
{
    if (const std::optional<float> x = constantFloat(a.get()))
        return number(std::clamp(*x, 0.0f, 1.0f));
    return call("mdl::math::saturate(float)", {{"a", a}});
}

ExpressionHandle Reducer::saturateColor(const ExpressionHandle& c)
{
    if (const std::optional<Rgb> k = constantColor(c.get()))
        return color(std::clamp((*k)[0], 0.0f, 1.0f), std::clamp((*k)[1], 0.0f, 1.0f), std::clamp((*k)[2], 0.0f, 1.0f));
    return call("mdl::math::saturate(color)", {{"a", c}});
}

// Clamps from below only: a channel of -0.2 becomes 0, while one of 3 stays 3.
ExpressionHandle Reducer::nonNegative(const ExpressionHandle& c)
{
    if (const std::optional<Rgb> k = constantColor(c.get()))
        return color(std::max((*k)[0], 0.0f), std::max((*k)[1], 0.0f), std::max((*k)[2], 0.0f));
    return call("mdl::math::max(color,float)", {{"a", c}, {"b", number(0.0f)}});
}

ExpressionHandle Reducer::minimum(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<float> x = constantFloat(a.get()), y = constantFloat(b.get());
    if (x && y)
        return number(std::min(*x, *y));
    return call("mdl::math::min(float,float)", {{"a", a}, {"b", b}});
}

ExpressionHandle Reducer::maximum(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<float> x = constantFloat(a.get()), y = constantFloat(b.get());
    if (x && y)
        return number(std::max(*x, *y));
    return call("mdl::math::max(float,float)", {{"a", a}, {"b", b}});
}

ExpressionHandle Reducer::average(const ExpressionHandle& c)
{
    if (const std::optional<Rgb> k = constantColor(c.get()))
        return number(((*k)[0] + (*k)[1] + (*k)[2]) / 3.0f);
    return call("mdl::math::average(color)", {{"a", c}});
}

ExpressionHandle Reducer::maxComponent(const ExpressionHandle& c)
{
    if (const std::optional<Rgb> k = constantColor(c.get()))
        return number(std::max({(*k)[0], (*k)[1], (*k)[2]}));
    return call("mdl::math::max_value(color)", {{"a", c}});
}

// Used to keep a divisor away from 0, as in the coloured mixes, where the bound is 1e-6.
ExpressionHandle Reducer::atLeast(const ExpressionHandle& a, float low)
{
    if (const std::optional<float> x = constantFloat(a.get()))
        return number(std::max(*x, low));
    return call("mdl::math::max(float,float)", {{"a", a}, {"b", number(low)}});
}

// A constant divisor of 0 is not folded; the division then stays a call.
ExpressionHandle Reducer::divide(const ExpressionHandle& a, const ExpressionHandle& b)
{
    const std::optional<float> x = constantFloat(a.get()), y = constantFloat(b.get());
    if (x && y && *y != 0.0f)
        return number(*x / *y);
    if (y && *y == 1.0f)
        return a;
    return call("mdl::operator/(float,float)", {{"x", a}, {"y", b}});
}

// Looks in the resources first and loads from the database only on a miss. What it loads is
// recorded, so that a call built under this name can be resolved in the finished material. A name
// that cannot be loaded is a failure and is not recorded.
std::shared_ptr<const DefinitionData> Reducer::definition(const std::string& name)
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

// Finds the full name, signature included, of a function in the df module from its simple name,
// and remembers it for later calls. Returns an empty string after noting a failure, also when the
// module itself is missing.
std::string Reducer::dfName(const std::string& simple)
{
    auto known = m_dfNames.find(simple);
    if (known != m_dfNames.end())
        return known->second;
    const Handle<const nl::IModule> module(m_transaction.access<nl::IModule>("mdl::df"));
    const Handle<const mi::IArray> overloads(module ? module->get_function_overloads(("mdl::df::" + simple).c_str())
                                                    : nullptr);
    for (Size i = 0; overloads && i < overloads->get_length(); ++i) {
        const Handle<const mi::IString> name(overloads->get_element<mi::IString>(i));
        // Takes the first overload whose name has no '$' in it; the others are passed over.
        if (name && std::string_view(name->get_c_str()).find('$') == std::string_view::npos)
            return m_dfNames[simple] = name->get_c_str();
    }
    fail("the function '::df::" + simple + "' is not available");
    return {};
}

// Builds a call with one argument for each parameter, in the definition's order, whatever the
// order in `given`. Values are matched by name, and one whose name fits no parameter is dropped
// without notice. A null value counts as not given, so the default steps in; with no usable
// default the call fails and the result is null.
ExpressionHandle Reducer::call(const std::string& name,
                               const std::vector<std::pair<std::string, ExpressionHandle>>& given)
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
        // A default may refer to other parameters of the function, so it is not used as it stands:
        // such references are replaced by the arguments given.
        ExpressionHandle value = args[i] ? args[i] : withArguments(def->parameters[i].defaultValue.get(), args);
        if (!value) {
            fail("'" + std::string(def->mdlName()) + "' needs its argument '" + def->parameters[i].name + "'");
            return {};
        }
        list->add_expression(def->parameters[i].name.c_str(), value.get());
    }
    return expressions::makeDirectCall(def->returnType, name, list);
}

ExpressionHandle Reducer::dfCall(const std::string& simple,
                                 const std::vector<std::pair<std::string, ExpressionHandle>>& given)
{
    const std::string name = dfName(simple);
    return name.empty() ? ExpressionHandle() : call(name, given);
}

// Copies a default expression with its parameter references replaced by `args`. Null anywhere
// inside makes the whole result null, which call then reports as a missing argument.
ExpressionHandle Reducer::withArguments(const nl::IExpression* e, const std::vector<ExpressionHandle>& args)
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
        // Called for its side effect: the function used inside the default is recorded in the
        // resources as well, not only the one being called.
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

// Compares the full definition name, so a computed normal that happens to equal the state normal
// is not recognised. Null is not a state normal.
bool Reducer::isStateNormal(const nl::IExpression* e)
{
    return e && e->get_kind() == nl::IExpression::EK_DIRECT_CALL &&
           std::string_view(static_cast<const nl::IExpression_direct_call*>(e)->get_definition()) ==
               "mdl::state::normal()";
}

// Keeps the first normal that a layer sets, in the order of the walk. Layers report theirs before
// descending, so an outer layer wins over those inside it. A null `firstNormal` means the caller
// wants no normal.
void Reducer::noteLayerNormal(ExpressionHandle* firstNormal, const ExpressionHandle& normal,
                              const ExpressionHandle& weight)
{
    if (!firstNormal || *firstNormal || !normal || isStateNormal(normal.get()))
        return;
    // A partly weighted layer bends the normal only in part: with weight 0.25 the result is 0.25 x
    // its normal + 0.75 x the state normal, normalized. At a constant 1 the normal is taken as it
    // is, which saves the calls.
    if (constantFloat(weight.get()) == 1.0f) {
        *firstNormal = normal;
        return;
    }
    const auto scaled = [&](const ExpressionHandle& n, const ExpressionHandle& k) {
        return call("mdl::operator*(float3,float)", {{"x", n}, {"y", k}});
    };
    const ExpressionHandle sum =
        call("mdl::operator+(float3,float3)",
             {{"x", scaled(normal, weight)}, {"y", scaled(call("mdl::state::normal()", {}), oneMinus(weight))}});
    *firstNormal = call("mdl::math::normalize(float3)", {{"a", sum}});
}

// One roughness from two. Equal or single values are returned directly; otherwise the target's
// rules choose, so 0.2 and 0.4 give 0.3 by the mean or 0.2 by the minimum.
ExpressionHandle Reducer::glossyRoughness(const nl::IExpression* e)
{
    const ExpressionHandle u = argument(e, "roughness_u"), v = argument(e, "roughness_v");
    const std::optional<float> x = constantFloat(u.get());
    // The same expression object on both sides is equal even when it is not constant.
    if (!v || u.get() == v.get() || (x && x == constantFloat(v.get())))
        return u;
    return m_rules.meanRoughness ? mul(add(u, v), number(0.5f)) : minimum(u, v);
}

ExpressionHandle Reducer::normalReflectance(const ExpressionHandle& n, const ExpressionHandle& k)
{
    const ExpressionHandle one = color(1, 1, 1);
    const ExpressionHandle k2 = tint(k, k);
    const ExpressionHandle below = subtractColor(n, one), above = addColor(n, one);
    return divideColor(addColor(tint(below, below), k2), addColor(tint(above, above), k2));
}

// Touches only the lobes from `first` on, those of the subtree just collected; earlier ones belong
// to siblings. A null factor changes nothing.
void Reducer::tintLobes(std::vector<Lobe>& lobes, std::size_t first, const ExpressionHandle& factor)
{
    for (std::size_t i = first; i < lobes.size() && factor; ++i)
        lobes[i].tint = tint(lobes[i].tint, factor);
}

// Applies a tint that differs for reflected and transmitted light to the lobes from `first` on.
// What a lobe cuts out of the opacity is settled first, because the choice of tint below depends
// on it.
void Reducer::twoTints(std::vector<Lobe>& lobes, std::size_t first, const ExpressionHandle& reflection,
                       const ExpressionHandle& transmission)
{
    for (std::size_t i = first; i < lobes.size(); ++i) {
        Lobe& lobe = lobes[i];
        // Kept apart, a lobe that reflects keeps only its reflection, as the SDK's ue4 bake of a
        // thin sheet under two tints cuts nothing out.
        if (lobe.transmission)
            lobe.transmission = lobe.reflects ? ExpressionHandle() : mul(lobe.transmission, average(transmission));
        // A lobe that does not transmit, or still has its transmission cut out, takes the one tint
        // that fits it. What remains is a lobe that transmits with nothing cut out, including one
        // whose transmission was just cleared.
        if (!lobe.transmits || lobe.transmission) {
            lobe.tint = tint(lobe.tint, lobe.reflects ? reflection : transmission);
            continue;
        }
        // One tint for both directions: with a reflection tint of 1 and a transmission tint of 0.5
        // in a channel it is 0.08 x 1 + 0.92 x 0.5 = 0.54.
        const ExpressionHandle both =
            addColor(scaleColor(reflection, SheetReflectance), scaleColor(transmission, 1.0f - SheetReflectance));
        lobe.tint = tint(lobe.tint, !lobe.reflects ? transmission : m_rules.foldChannels ? both : reflection);
    }
}

// Appends one lobe for a glossy BSDF: a dielectric inside a coat, a metal elsewhere. A scatter
// mode that is missing or not constant leaves the lobe's default directions in place.
void Reducer::glossyLobe(const nl::IExpression* e, const ExpressionHandle& weight, bool coated,
                         ExpressionHandle roughness, std::vector<Lobe>& lobes)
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
        // Taken before the tint is changed below, since it needs the lobe's own colour. With
        // weight 1 and a grey tint of 0.5 the transmission is 0.9 x 0.5 = 0.45, and a lobe that
        // also reflects then gets the tint 0.5 x 0.5 = 0.25.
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

// Appends the lobes of one BSDF expression. `weight` is the product of the shares on the path down
// to it, `coated` tells that a Fresnel-type layer lies above on the layer side, and `lobes` is
// only ever added to or adjusted at its end. After a failure nothing more is collected, so the
// list is then incomplete.
void Reducer::collect(const ExpressionHandle& e, const ExpressionHandle& weight, bool coated, std::vector<Lobe>& lobes,
                      ExpressionHandle* firstNormal)
{
    if (!e || m_failure || e->get_kind() == nl::IExpression::EK_CONSTANT)
        return; // the invalid BSDF reflects nothing
    const int s = semantic(e.get());
    auto arg = [&](const char* name) { return argument(e.get(), name); };
    switch (s) {
    case df::Diffuse: lobes.push_back({Lobe::Diffuse, weight, arg("tint"), arg("roughness"), {}}); return;
    case df::DiffuseTransmission: {
        // On ue4 what it lets through is cut out as a transmitting glossy's is.
        Lobe lobe{Lobe::Diffuse, weight, arg("tint"), number(0.0f), {}};
        // With weight 0.5 and a grey tint of 0.6 this is 0.5 x 0.9 x 0.6 = 0.27. The tint itself
        // stays as it is, unlike that of a glossy lobe that reflects and transmits.
        if (m_rules.transmissionAsOpacity)
            lobe.transmission = mul(weight, mul(number(0.9f), average(lobe.tint)));
        lobes.push_back(lobe);
        return;
    }
    case df::Measured: return; // reflects nothing on every target
    case df::Sheen: glossyLobe(e.get(), weight, coated, arg("roughness"), lobes); return;
    // A specular has no roughness argument, so it is collected as a glossy of roughness 0.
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
    case df::UnboundedMix: collectMix(e.get(), false, weight, coated, lobes, firstNormal); return;
    case df::ColorNormalizedMix:
    case df::ColorClampedMix:
    case df::ColorUnboundedMix: collectMix(e.get(), true, weight, coated, lobes, firstNormal); return;
    case df::ColorWeightedLayer: collectColorWeightedLayer(e.get(), weight, coated, lobes, firstNormal); return;
    case df::WeightedLayer:
    case df::FresnelLayer:
    case df::ColorFresnelLayer:
    case df::CustomCurveLayer:
    case df::ColorCustomCurveLayer:
    case df::MeasuredCurveLayer:
    case df::ColorMeasuredCurveLayer: collectLayer(e.get(), s, weight, coated, lobes, firstNormal); return;
    case df::Tint:
    case df::DirectionalFactor: {
        const std::size_t first = lobes.size();
        collect(arg("base"), weight, coated, lobes, firstNormal);
        // The form with two tints is told apart by having this argument, as it shares its semantic
        // with the form that has one.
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
        // refraction, or the curve's first value. Inside a coat the glossy stays the coat's
        // dielectric: a coat is no metal, as the SDK's specular of 1 shows.
        const std::size_t first = lobes.size();
        // The base is collected first; only then do its lobes exist to be turned into metals and
        // tinted.
        collect(arg("base"), weight, coated, lobes, firstNormal);
        for (std::size_t i = first; i < lobes.size() && !coated; ++i)
            if (lobes[i].kind == Lobe::Dielectric)
                lobes[i].kind = Lobe::Metal;
        tintLobes(lobes, first,
                  s == df::FresnelFactor ? normalReflectance(arg("ior"), arg("extinction_coefficient"))
                                         : argument(arg("curve_values").get(), "0"));
        return;
    }
    // These modifiers change nothing in the result: the base passes through with its weight and
    // colour.
    case df::ThinFilm:
    case df::MeasuredFactor: collect(arg("base"), weight, coated, lobes, firstNormal); return;
    default: {
        const std::string name = e->get_kind() == nl::IExpression::EK_DIRECT_CALL
                                     ? static_cast<const nl::IExpression_direct_call*>(e.get())->get_definition()
                                     : "an expression";
        // The conditional operator is recognised by its definition name. Anything else that
        // reaches this point makes the distilling fail instead of dropping the BSDF silently.
        if (name == "mdl::operator?(bool,<0>,<0>)") {
            collectChoice(e.get(), weight, coated, lobes, firstNormal);
            return;
        }
        fail("cannot distil the BSDF '" + name + "'");
    }
    }
}

void Reducer::collectChoice(const nl::IExpression* e, const ExpressionHandle& weight, bool coated,
                            std::vector<Lobe>& lobes, ExpressionHandle* firstNormal)
{
    // A uniform condition compiling left (a scene's data, say): both sides' lobes, each weighed
    // (and its roughness, which the diffuse target takes the largest of) by whether the bake
    // takes it, so that the side taken is all there is.
    const ExpressionHandle taken = call("mdl::float(bool)", {{"value", argument(e, "cond")}});
    // Null means that the conversion could not be built and the failure is noted already.
    if (!taken)
        return;
    // The two shares add up to 1: a true condition gives 1 and 0, a false one 0 and 1, so the
    // lobes of the side not taken end with weight 0.
    for (const auto& [side, share] :
         {std::pair{argument(e, "true_exp"), taken}, std::pair{argument(e, "false_exp"), oneMinus(taken)}}) {
        const std::size_t first = lobes.size();
        collect(side, mul(weight, share), coated, lobes, firstNormal);
        // Weight alone would not be enough: a largest roughness taken over the list ignores
        // weights, so the side not taken must have roughness 0 too.
        for (std::size_t i = first; i < lobes.size(); ++i)
            lobes[i].roughness = mul(lobes[i].roughness, share);
    }
}

// Walks the components of a mix by their index names "0", "1" and so on, until one is not found;
// an empty mix adds no lobes.
void Reducer::collectMix(const nl::IExpression* e, bool colored, const ExpressionHandle& weight, bool coated,
                         std::vector<Lobe>& lobes, ExpressionHandle* firstNormal)
{
    const ExpressionHandle components = argument(e, "components");
    // The weights as they are, whatever the mix kind, also where they sum above 1: the SDK's
    // distiller takes raw weighted sums. A colour weight counts channel by channel in the
    // colours (its lobes tinted by it over its luminance) and by its luminance where lobes are
    // weighed against one another (the roughness).
    for (Size i = 0;; ++i) {
        const ExpressionHandle component = argument(components.get(), std::to_string(i));
        if (!component)
            return;
        const ExpressionHandle w = argument(component.get(), "weight");
        const std::size_t first = lobes.size();
        const ExpressionHandle share = colored ? luminance(w) : w;
        collect(argument(component.get(), "component"), mul(weight, share), coated, lobes, firstNormal);
        // The weight already holds the luminance, so the tint carries the colour divided by it. A
        // weight of (1, 0, 0) has luminance 0.212671 and a red tint factor of about 4.7, whose
        // product is 1 again. For a black weight the lower bound avoids a division by 0 and the
        // factor is 0.
        if (colored)
            tintLobes(lobes, first, scale(w, divide(number(1.0f), atLeast(share, 1e-6f))));
    }
}

void Reducer::collectColorWeightedLayer(const nl::IExpression* e, const ExpressionHandle& weight, bool coated,
                                        std::vector<Lobe>& lobes, ExpressionHandle* firstNormal)
{
    // Channel by channel: the layer's lobes tinted by the weight, the base's by 1 - weight.
    const ExpressionHandle w = saturateColor(argument(e, "weight"));
    // Reported before the layer is collected, so that this normal comes ahead of those nested
    // inside.
    noteLayerNormal(firstNormal, argument(e, "normal"), luminance(w));
    std::size_t first = lobes.size();
    // Both sides get the full weight, as the split lies in the tints: a channel weight of 0.25
    // tints the layer by 0.25 and the base by 0.75. Multiplying the weight as well would count the
    // split twice.
    collect(argument(e, "layer"), weight, coated, lobes, firstNormal);
    tintLobes(lobes, first, w);
    // Reset so that the base's tint does not reach the layer's lobes.
    first = lobes.size();
    collect(argument(e, "base"), weight, coated, lobes, firstNormal);
    tintLobes(lobes, first, subtractColor(color(1, 1, 1), w));
}

// Collects the coat, then the base below it. The layer's weight goes into the coat's lobes, and
// the base keeps a share that depends on the kind of layer and on the target's rules. Only the
// coat's side may become coated; the base inherits the flag unchanged.
void Reducer::collectLayer(const nl::IExpression* e, int s, const ExpressionHandle& weight, bool coated,
                           std::vector<Lobe>& lobes, ExpressionHandle* firstNormal)
{
    auto arg = [&](const char* name) { return argument(e, name); };
    const bool colored =
        s == df::ColorFresnelLayer || s == df::ColorCustomCurveLayer || s == df::ColorMeasuredCurveLayer;
    // Every layerer clamps its weight to [0, 1].
    const ExpressionHandle colorWeight = colored ? saturateColor(arg("weight")) : ExpressionHandle();
    // A coloured weight is clamped channel by channel first and then reduced to its luminance,
    // which serves as the single weight from here on.
    const ExpressionHandle w = colored ? luminance(colorWeight) : saturate(arg("weight"));
    noteLayerNormal(firstNormal, arg("normal"), w);
    // A weighted layer shares the energy: its glossy lobes stay metals. A Fresnel-type layer puts
    // a dielectric coat on the base, which it lets through whole or, on the diffuse target, less
    // the cover of the coat.
    const bool weighted = s == df::WeightedLayer;
    if (colored && m_rules.foldChannels && m_rules.fresnelCover != 0.0f) {
        // Channel by channel: the coat tinted by the weight, the base by 1 - cover x weight.
        std::size_t first = lobes.size();
        collect(arg("layer"), weight, true, lobes, firstNormal);
        tintLobes(lobes, first, colorWeight);
        first = lobes.size();
        collect(arg("base"), weight, coated, lobes, firstNormal);
        // For a channel weight of 0.4 and a cover of 0.5 the coat is tinted by 0.4 and the base by
        // 1 - 0.2 = 0.8.
        tintLobes(lobes, first, subtractColor(color(1, 1, 1), scaleColor(colorWeight, m_rules.fresnelCover)));
        return;
    }
    const std::size_t firstCoat = lobes.size();
    collect(arg("layer"), mul(weight, w), coated || !weighted, lobes, firstNormal);
    // A constant ior (a colour's average) gives the coat's reflectance at normal incidence.
    const ExpressionHandle ior = s == df::FresnelLayer || s == df::ColorFresnelLayer ? arg("ior") : ExpressionHandle();
    const std::optional<Rgb> iorColor = s == df::ColorFresnelLayer ? constantColor(ior.get()) : std::nullopt;
    const std::optional<float> n = iorColor
                                       ? std::optional<float>(((*iorColor)[0] + (*iorColor)[1] + (*iorColor)[2]) / 3.0f)
                                       : constantFloat(ior.get());
    if (ior && n) {
        // An ior of 1.5 gives 0.25 / 6.25 = 0.04, which ue4's specular can express, so the excess
        // is 0. An ior of 2 gives 1 / 9 = 0.111, leaving an excess of about 0.031. A computed ior
        // never gets here, and metals in the coat are left alone.
        const float reflectance = (*n - 1.0f) * (*n - 1.0f) / ((*n + 1.0f) * (*n + 1.0f));
        for (std::size_t i = firstCoat; i < lobes.size(); ++i)
            if (lobes[i].kind == Lobe::Dielectric)
                lobes[i].excessReflectance = std::max(reflectance - Ue4SpecularReflectance, 0.0f);
    }
    // A layer without a glossy lobe (dust as a curve layer of a diffuse) is no coat: it covers
    // its share of the base, as a weighted layer does.
    const bool covers = weighted || (lobes.size() > firstCoat &&
                                     std::all_of(lobes.begin() + std::ptrdiff_t(firstCoat), lobes.end(),
                                                 [](const Lobe& lobe) { return lobe.kind == Lobe::Diffuse; }));
    // With w = 0.3 a covering layer leaves the base 0.7. The size test in `covers` matters because
    // all_of is true for an empty range: a coat that added no lobes would otherwise take light
    // from the base. With a cover of 0 the base keeps its full weight.
    const ExpressionHandle below =
        covers ? oneMinus(w)
               : (m_rules.fresnelCover != 0.0f ? oneMinus(mul(w, number(m_rules.fresnelCover))) : number(1.0f));
    collect(arg("base"), mul(weight, below), coated, lobes, firstNormal);
}

// Keeps the first text only, since later failures are mostly consequences of null results from the
// first.
void Reducer::fail(const std::string& text)
{
    if (!m_failure)
        m_failure = text;
}

} // namespace mdlrt
