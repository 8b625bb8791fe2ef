#pragma once
// The distilling targets' builders: what each target makes of a material's scattering, by the
// rules of the folder's README.

#include "platform/mdl_runtime/src/distillation/DistillTarget.h"
#include "platform/mdl_runtime/src/distillation/Reducer.h"

namespace mdlrt {

// The distiller's options ("layer_normal", "top_layer_weight").
struct TargetOptions {
    bool layerNormal = false;
    float topLayerWeight = 0.0f;
};

// What a target makes of the material's scattering.
struct DistilledScattering {
    ExpressionHandle scattering;
    ExpressionHandle transmission; // float: the share transmitting lobes let through (ue4)
};

// What the flattening into lobes reads differently on the target.
FlatteningRules flatteningRules(DistillTarget target, const TargetOptions& options);

// Whether the scattering already has the target's form.
bool inTargetForm(const Reducer& r, DistillTarget target, const nl::IExpression* scattering);

// The target's scattering built from the lobes. `normal` stands where no layer has one (the
// geometry's normal, else the state's); `emission` is the surface's emitted intensity (null:
// none). A null scattering where the reducer failed.
DistilledScattering distilScattering(Reducer& r, DistillTarget target, const TargetOptions& options,
                                     const ExpressionHandle& scattering, const ExpressionHandle& normal,
                                     const ExpressionHandle& emission);

} // namespace mdlrt
