#pragma once
// The runtime calls, instances and resources that released evaluators' values refer to.

#include <memory>
#include <vector>

namespace Zelk::IRay {
class DefinitionInstance;
}

namespace Dyx::MDLDataControl {

// What released evaluators' values refer to in the runtime.
struct HeldRuntimeObjects
{
    // Their calls and instances, which the module's text is printed from.
    std::vector<std::shared_ptr<Zelk::IRay::DefinitionInstance>> calls;
    // The resources their parameters resolved, which the module names until it is saved.
    std::vector<std::shared_ptr<const void>> resources;
};

} // namespace Dyx::MDLDataControl
