#pragma once
// The subcommands of krx-frame, each with its arguments after the subcommand's name; the exit code.
#include <string>
#include <vector>

#include "krx/ComponentManager.h"

namespace KrxFrame {

int cull(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int postfx(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);

} // namespace KrxFrame
