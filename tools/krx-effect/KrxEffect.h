#pragma once
// The subcommands of krx-effect that run in an engine session.
#include <string>
#include <vector>

#include "krx/ComponentManager.h"

namespace KrxEffect {

// `envlight IN.pfm OUTDIR` (EnvLight.cpp); the exit code.
int envLight(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);

} // namespace KrxEffect
