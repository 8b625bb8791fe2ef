#pragma once

// MDL graph controllers over the open packages of the module control tests' fixture, with
// the MDL runtime started on the MDL root folder of these tests and the MDL data component
// in place of the module test component.

#include "mdl/control/MDLGraphController.h"
#include "mdl/control/MDLGraphNodeController.h"
#include "tests/module/control/ModuleControlTestSupport.h"

namespace MDLControlTest {

using namespace Dyx::MDLDataControl;
using namespace Dyx::MDLData::Content;
using ModuleControlTest::Step;

class MDLControlFixture : public ModuleControlTest::ModuleControlFixture
{
protected:
    void SetUp() override;

    // Loads a package of tests/data/mdl_control.
    bool loadControls(const QString& name = QStringLiteral("controls.qlm"))
    {
        return load(QStringLiteral("../mdl_control/") + name);
    }
    MDLGraphController* mdlController(const std::string& identifier) const
    {
        return MDLGraphController::sGetController(MDLGraphController::GraphBox(graph(identifier)));
    }
    static MDLGraphNodeController* node(MDLGraphController* graph, unsigned int uid)
    {
        return graph ? dynamic_cast<MDLGraphNodeController*>(graph->getNodeController(uid)) : nullptr;
    }
};

} // namespace MDLControlTest
