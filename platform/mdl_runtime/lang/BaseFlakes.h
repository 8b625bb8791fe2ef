#pragma once
// The MDL text of ::base's flake functions, which ends the module's text.

namespace mdlrt::lang {

const char* baseFlakesText();

} // namespace mdlrt::lang
