#pragma once
// The data component of MDL graphs, which also hands out an MDL graph's controller.

#include "control/module/ModuleDataComponent.h"

namespace Dyx::MDLDataControl {

// The data component of MDL graphs: the module data component that also hands out the
// controller of an MDL graph (MaterialX graphs get none).
class MDLDataComponent : public ModuleDataControl::ModuleDataComponent
{
    Q_OBJECT

public:
    MDLDataComponent();
    ~MDLDataComponent() override;

    Zelk::QLMDataControl::GraphController* getGraphController(const Zelk::QLMDataControl::ObjectBox& box) const override;
};

} // namespace Dyx::MDLDataControl
