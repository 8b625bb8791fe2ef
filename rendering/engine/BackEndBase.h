#pragma once
// One Quelm engine back end as the program sees it: usable or not, one operation per entry point.

#include "quelm/QuelmEngineApi.h"

namespace Dyx::Engine::DynLoad {

// One Quelm engine back end as the program sees it: whether it is usable, and one
// operation per entry point, in binding order, with the entry point's name and arguments.
class BackEndBase
{
public:
    virtual ~BackEndBase() = default;

    // True when the library was loaded, every entry point bound and its version accepted.
    virtual bool isUsable() const = 0;

#define DYX_ENGINE_DECLARE_OPERATION(result, name, parameters) virtual result name parameters = 0;
    QUELM_ENGINE_ENTRY_POINTS(DYX_ENGINE_DECLARE_OPERATION)
#undef DYX_ENGINE_DECLARE_OPERATION
};

} // namespace Dyx::Engine::DynLoad
