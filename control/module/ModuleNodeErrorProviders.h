#pragma once
// The range check module node controllers ask of the registered error manager.

#include <QObject>

#include <memory>

namespace Dyx::ModuleDataControl {

class ModuleNodeController;
class ModuleRangedValueController;

namespace Errors {

// What module node controllers ask of a registered error manager: the range check of their
// ranged value. The error manager implements it and is found in the component registry
// through it.
class ModuleNodeErrorProviders
{
public:
    virtual std::unique_ptr<QObject>
    createRangeProvider(ModuleNodeController& controller, std::shared_ptr<ModuleRangedValueController> ranged) = 0;

protected:
    ~ModuleNodeErrorProviders() = default;
};

// The registered manager's range check; null without a ranged value or a manager.
std::unique_ptr<QObject> createRangeProvider(ModuleNodeController& controller,
                                             const std::shared_ptr<ModuleRangedValueController>& ranged);

} // namespace Errors
} // namespace Dyx::ModuleDataControl
