#pragma once
// A chain of nodes that carries an output into an input whose type does not take it.

#include <vector>

namespace Zelk::QLMDataControl {
class BaseNodeController;
}

namespace Dyx::ModuleDataControl {

// A chain of nodes that carries one output into an input whose type does not take it. The
// module graph controller only hands generators on; the MDL graph layer makes them, so the
// interface is completed here, beside its only maker.
class ModuleNodeGenerator
{
public:
    virtual ~ModuleNodeGenerator();
    // Creates and links the chain inside the caller's modification; the created node
    // controllers in creation order, empty when nothing was created.
    virtual std::vector<Zelk::QLMDataControl::BaseNodeController*> generate() = 0;
};

} // namespace Dyx::ModuleDataControl
