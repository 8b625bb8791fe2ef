/*
 * Turns a compiled material into a simpler one for a named target, and makes bakers for single
 * sub-expressions of a compiled material. Distilling copies the input's data, inlines its
 * temporaries, rewrites surface and geometry through a Reducer inside a database transaction, then
 * shares sub-expressions again and wraps the result. The Reducer records the definitions it loads
 * in the very resources object the output holds, so the new body's calls can be looked up there. A
 * rewriting step that fails returns a null expression with a text, which the API class logs and
 * turns into an error code.
 */
#include "platform/mdl_runtime/src/distillation/Distiller.h"

#include "platform/mdl_runtime/src/distillation/Baker.h"
#include "platform/mdl_runtime/src/distillation/TargetBuilders.h"
#include "platform/mdl_runtime/src/compilation/MaterialCompiler.h"

#include <iterator>
#include <optional>
#include <unordered_map>

namespace mdlrt {
namespace {

using mi::Sint32;
using mi::Size;
using mi::base::Handle;

// The input with its temporaries put back in place. A temporary used several times becomes
// one expression that its users share (`expanded`: by input expression), so the result is as
// large as the input, not as the tree of its paths.
ExpressionHandle expand(const CompiledData& data, const nl::IExpression* e,
                        std::unordered_map<const nl::IExpression*, ExpressionHandle>& expanded)
{
    // Resolved before the lookup below, so the map is keyed by the expression behind a temporary
    // and two references to one temporary find the same entry.
    if (e->get_kind() == nl::IExpression::EK_TEMPORARY)
        return expand(data, resolveTemporary(data, e).get(), expanded);
    // Leaves are copied at each use and stay out of the map; only repeated calls could make the
    // result grow out of proportion.
    if (e->get_kind() != nl::IExpression::EK_DIRECT_CALL)
        return expressions::clone(e);
    // Without this lookup a chain of temporaries that each use the previous one twice would double
    // at every step: 20 of them would give about a million calls.
    if (const auto known = expanded.find(e); known != expanded.end())
        return known->second;
    const auto* call = static_cast<const nl::IExpression_direct_call*>(e);
    const Handle<const nl::IExpression_list> args(call->get_arguments());
    ExpressionListHandle list = expressions::makeList();
    for (Size i = 0; i < args->get_size(); ++i)
        list->add_expression(args->get_name(i), expand(data, ConstExpressionHandle(args->get_expression(i)).get(), expanded).get());
    ExpressionHandle made = expressions::makeDirectCall(TypeHandle(e->get_type()), call->get_definition(), list);
    // The keys are plain pointers that hold no reference, so the input must outlive the map.
    expanded.emplace(e, made);
    return made;
}

// The intensity a surface emits; null when it has no emission distribution.
ExpressionHandle emittedIntensity(const nl::IExpression* surface)
{
    const ExpressionHandle emission = argument(surface, "emission");
    const ExpressionHandle edf = argument(emission.get(), "emission");
    // A distribution that is a constant rather than a call counts as no emission, whatever
    // intensity stands beside it.
    return edf && edf->get_kind() == nl::IExpression::EK_DIRECT_CALL ? argument(emission.get(), "intensity")
                                                                     : ExpressionHandle();
}

// True when the geometry's cutout opacity is a constant in [0, 1] (or the default 1).
bool cutoutInRange(const ExpressionHandle& geometry)
{
    const ExpressionHandle cutout = argument(geometry.get(), "cutout_opacity");
    if (!cutout)
        return true;
    // A computed opacity yields no value and so counts as out of range, which makes the caller
    // clamp it; a constant 0.5 passes, a constant 1.2 does not.
    const std::optional<float> value = Reducer::constantFloat(cutout.get());
    return value && *value >= 0.0f && *value <= 1.0f;
}

// The geometry with `transmission` (null: none) cut out of its opacity and `normal` (null: its
// own) as its normal; the opacity held to [0, 1], "a value between 0.0 and 1.0" by the MDL text.
ExpressionHandle distilledGeometry(Reducer& reducer, const ExpressionHandle& geometry,
                                   const ExpressionHandle& transmission, const ExpressionHandle& normal)
{
    // Transmission scales the opacity down: a cutout of 0.5 with a transmission of 0.4 becomes 0.5
    // x (1 - 0.4) = 0.3.
    const ExpressionHandle cutout = argument(geometry.get(), "cutout_opacity");
    // The call is rebuilt under the geometry's own definition name; a geometry that is not a call
    // has none, so the standard constructor is named instead.
    const std::string name = geometry && geometry->get_kind() == nl::IExpression::EK_DIRECT_CALL
                                 ? static_cast<const nl::IExpression_direct_call*>(geometry.get())->get_definition()
                                 : "mdl::material_geometry(float3,float,float3)";
    return reducer.call(
        name, {{"displacement", argument(geometry.get(), "displacement")},
               {"cutout_opacity",
                reducer.saturate(transmission ? reducer.mul(cutout, reducer.oneMinus(transmission)) : cutout)},
               {"normal", normal ? normal : argument(geometry.get(), "normal")}});
}

// The material body with `surface` and, where not null, `geometry` in place of its own.
ExpressionHandle materialWith(const ExpressionHandle& body, const ExpressionHandle& surface,
                              const ExpressionHandle& geometry)
{
    // The body has to be a direct call; its kind is not tested before the cast.
    const auto* material = static_cast<const nl::IExpression_direct_call*>(body.get());
    const Handle<const nl::IExpression_list> args(material->get_arguments());
    // The other arguments as they are: a copy of a shared expression is a tree.
    ExpressionListHandle list = expressions::makeList();
    for (Size i = 0; i < args->get_size(); ++i)
        list->add_expression(args->get_name(i), ConstExpressionHandle(args->get_expression(i)).get());
    // Replaces the entry the loop has just copied, so names and order still match the definition
    // called below.
    list->set_expression("surface", surface.get());
    if (geometry)
        list->set_expression("geometry", geometry.get());
    return expressions::makeDirectCall(TypeHandle(material->get_type()), material->get_definition(), list);
}

// The material body with its surface in the target's form, and its geometry where a transmission
// cuts its opacity or its normal moves into the layers; the body itself where it is in the
// target's form already; null with the reason in `error` where the target cannot be built.
ExpressionHandle distilledBody(Reducer& reducer, DistillTarget target, const TargetOptions& options,
                               const ExpressionHandle& body, std::string& error)
{
    const ExpressionHandle surface = argument(body.get(), "surface");
    const ExpressionHandle scattering = argument(surface.get(), "scattering");
    if (!scattering) {
        error = "the material has no surface scattering";
        return {};
    }
    // Only the diffuse target folds emitted light into its scattering. For the other targets this
    // stays null, so emission does not stop the early return below.
    const ExpressionHandle emission =
        target == DistillTarget::Diffuse ? emittedIntensity(surface.get()) : ExpressionHandle();
    const ExpressionHandle geometry = argument(body.get(), "geometry");
    const bool opacityInRange = cutoutInRange(geometry);
    // A scattering already in form needs no new surface. At most the opacity has to be clamped,
    // and then the old surface is passed on unchanged.
    if (inTargetForm(reducer, target, scattering.get()) && !emission) {
        if (opacityInRange)
            return body;
        const ExpressionHandle bounded = distilledGeometry(reducer, geometry, {}, {});
        if (reducer.failure()) {
            error = *reducer.failure();
            return {};
        }
        return materialWith(body, surface, bounded);
    }
    // The geometry's normal is the normal "for all calculations" at the surface: it
    // becomes the layer normal where no layer has one of its own.
    ExpressionHandle geometryNormal = argument(geometry.get(), "normal");
    // The plain state normal carries no information to move, so it is treated like a missing one;
    // null then means that the geometry has no normal of its own.
    if (Reducer::isStateNormal(geometryNormal.get()))
        geometryNormal = {};
    const ExpressionHandle stateNormal = reducer.call("mdl::state::normal()", {});
    const DistilledScattering distilled =
        distilScattering(reducer, target, options, scattering, geometryNormal ? geometryNormal : stateNormal, emission);
    const std::string surfaceName =
        surface->get_kind() == nl::IExpression::EK_DIRECT_CALL
            ? static_cast<const nl::IExpression_direct_call*>(surface.get())->get_definition()
            : "mdl::material_surface(bsdf,material_emission)";
    // An emission that is null here is not an error in itself: Reducer::call fills it from the
    // definition's default.
    const ExpressionHandle newSurface =
        distilled.scattering ? reducer.call(surfaceName, {{"scattering", distilled.scattering},
                                                          {"emission", argument(surface.get(), "emission")}})
                             : ExpressionHandle();
    // Transmission is cut out of the opacity; a normal moved into the layers leaves the
    // geometry's.
    const bool transmits = distilled.transmission && Reducer::constantFloat(distilled.transmission.get()) != 0.0f;
    // A transmission that is not constant also counts as transmitting, since an empty optional
    // differs from 0. The diffuse target leaves the normal in the geometry; for the others it is
    // replaced there by the state normal, or it would be applied twice.
    const bool normalMoved = geometryNormal && target != DistillTarget::Diffuse;
    const bool geometryChanges = transmits || normalMoved || !opacityInRange;
    const ExpressionHandle newGeometry =
        newSurface && geometryChanges
            ? distilledGeometry(reducer, geometry, transmits ? distilled.transmission : ExpressionHandle(),
                                normalMoved ? stateNormal : ExpressionHandle())
            : ExpressionHandle();
    // The Reducer does not stop at a failure but goes on with null handles, so its failure is
    // tested once here, after all the building. The fixed text covers a null result for which no
    // reason was noted.
    if (!newSurface || reducer.failure() || (geometryChanges && !newGeometry)) {
        error = reducer.failure().value_or("the target could not be built");
        return {};
    }
    return materialWith(body, newSurface, newGeometry);
}

// Implements the distiller interface. It keeps no state between calls beyond the transaction
// opener and the log, either of which may be empty. Materials and bakers it returns carry a
// reference that the caller has to release.
class DistillerApi final : public mi::base::Interface_implement<nl::IMdl_distiller_api> {
public:
    DistillerApi(DistillerTransactions transactions, std::shared_ptr<const RuntimeLog> log)
        : m_transactions(std::move(transactions)), m_log(std::move(log)) {}

    Size get_target_count() const override { return std::size(nl::distilling_target_list); }
    const char* get_target_name(Size index) const override
    {
        // An index past the end gives null instead of reading beyond the table.
        return index < get_target_count() ? nl::distilling_target_list[index].name : nullptr;
    }

    // Reports through `errors`, which may be null: 0 for success, -1 for a null material or target
    // name, -2 for an unknown target, -3 when distilling fails. Only the last one is logged as
    // well.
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
        const std::optional<DistillTarget> known = distillTargetNamed(target);
        if (!known) {
            code = -2;
            return nullptr;
        }
        std::string error;
        // A material that is not this runtime's has no data here; it skips distilling and ends as
        // -3 with its own log text.
        const nl::ICompiled_material* result = input ? distill(*input, *known, readOptions(options), error) : nullptr;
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

    // There is no error code here: a refusal is a null baker plus a line in the log. The last
    // argument is not read.
    const nl::IBaker* create_baker(const nl::ICompiled_material* material, const char* path, nl::Baker_resource resource,
                                   mi::Uint32) const override
    {
        const CompiledData* data = compiledData(material);
        // Only the pure GPU request is turned down; other resource values go on to the CPU baker.
        if (resource == nl::BAKE_ON_GPU)
            return refuse("Baking on the GPU is not available; bake on the CPU (resource 0).");
        if (!data || !path)
            return refuse("create_baker needs a compiled material of this runtime and a path.");
        const ConstExpressionHandle expression = lookupSubExpression(*data, path);
        if (!expression)
            return refuse("The compiled material has no sub-expression at '" + std::string(path) + "'.");
        std::string error;
        const auto base = data->baseBodies ? EvalProgram::BaseFunctions::Bodies : EvalProgram::BaseFunctions::Rules;
        // Either step below can fail, and both write to the same `error`, so one refusal serves
        // both.
        std::shared_ptr<const EvalProgram> program = EvalProgram::build(expression.get(), *data, error, base);
        Handle<const nl::IBaker> baker =
            program ? makeBaker(program, m_log, error, data->sharedTexels) : Handle<const nl::IBaker>();
        if (!baker)
            return refuse("Cannot bake '" + std::string(path) + "': " + error + ".");
        // Hands the handle's reference to the caller; returning get() would leave a pointer whose
        // reference the handle gives up on return.
        return baker.extract();
    }

private:
    const nl::IBaker* refuse(const std::string& text) const
    {
        if (m_log)
            m_log->error(text);
        return nullptr;
    }

    // An option that is absent, or stored with another type than the one asked for, leaves the
    // default of TargetOptions in place.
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

    const nl::ICompiled_material* distill(const CompiledData& input, DistillTarget target, const TargetOptions& options,
                                          std::string& error) const
    {
        const Handle<nl::ITransaction> transaction = m_transactions ? m_transactions() : Handle<nl::ITransaction>();
        if (!transaction) {
            error = "the module '::df' is not available";
            return nullptr;
        }
        // A copy, because the Reducer adds definitions to it while the input material, which may
        // be in use elsewhere, must stay as it is.
        auto resources = std::make_shared<CompiledResources>(*input.resources);
        Reducer reducer(*transaction, *resources, flatteningRules(target, options));
        CompiledData output = input;
        output.resources = resources;
        std::unordered_map<const nl::IExpression*, ExpressionHandle> expanded;
        output.body = distilledBody(reducer, target, options, expand(input, input.body.get(), expanded), error);
        // The expanded body refers to no temporaries any more, and the texel values shared by the
        // input's bakes belong to those old temporaries, so the output starts with none of either.
        output.temporaries.clear();
        output.sharedTexels = std::make_shared<SharedTexels>();
        // Done ahead of the null test so that the transaction is closed on the failing path too.
        transaction->abort(); // only read
        if (!output.body)
            return nullptr;
        // Undoes the inlining: the body is complete now, so repeated parts can become temporaries
        // of the new material.
        shareSubExpressions(output);
        const InterfaceHandle made = makeCompiledMaterial(std::move(output));
        // get_interface adds a reference for the caller, so the object survives when `made` lets
        // go of its own.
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
