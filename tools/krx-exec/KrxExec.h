#pragma once
// The subcommands of krx-exec.
#include <cstdint>
#include <string>
#include <vector>

#include "krx/ComponentManager.h"
#include "krx/shaders/ShaderCompiler.h"
#include "tools/krx-common/ShaderFiles.h"
#include "tools/krx-common/ToolSession.h"

namespace KrxExec {

// Subcommands, each with its arguments after the subcommand's name; the exit code.
int compile(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int compute(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int raster(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int present(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int pressure(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);

} // namespace KrxExec
