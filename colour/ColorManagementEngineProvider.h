#pragma once
// The interface of a registry component that offers the shared colour management engine.

#include "colour/ColorManagementEngine.h"

#include <memory>

namespace Zelk::QLMDataControl {

// Implemented, beside QObject, by a registry component that offers the shared engine;
// callers find it by a dynamic cast. Nothing in this program registers one.
class IColorManagementEngineProvider
{
public:
    virtual ~IColorManagementEngineProvider() = default;
    // May be empty.
    virtual std::shared_ptr<ColorManagement::ColorManagementEngine> getColorManagementEngine() = 0;
};

} // namespace Zelk::QLMDataControl
