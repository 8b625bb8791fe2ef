#pragma once
// The MDL text of ::base embedded in the library.

namespace mdlrt::lang {

const char* baseModuleSource();

} // namespace mdlrt::lang
