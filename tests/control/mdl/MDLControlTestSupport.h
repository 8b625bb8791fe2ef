#pragma once

// MDL graph controllers over the open packages of the module control tests' fixture, with
// the MDL runtime started on the MDL root folder of these tests and the MDL data component
// in place of the module test component.

#include "control/mdl/graphs/MDLGraphController.h"
#include "control/mdl/nodes/MDLGraphNodeController.h"
#include "tests/control/module/ModuleControlTestSupport.h"

namespace MDLControlTest {

// The names of the controllers and graphs under test.
using Dyx::MDLDataControl::MDLGraphController;
using Dyx::MDLDataControl::MDLGraphNodeController;
using ModuleControlTest::Step;

// The number of emissions of a Qt signal from now on, counted while the object lives.
template <class Object, class Signal>
std::shared_ptr<int> countEmissions(Object* object, Signal signal)
{
    auto count = std::make_shared<int>(0);
    QObject::connect(object, signal, [count] { ++*count; });
    return count;
}

class MDLControlFixture : public ModuleControlTest::ModuleControlFixture
{
protected:
    void SetUp() override;
    // The MDL root folder the runtime searches.
    virtual std::string mdlRoot() const;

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
