/*
 * Extends the module fixture's setup: it takes the base component out of the registry, starts the
 * MDL runtime and then adds the MDL data component.
 */
#include "tests/control/mdl/MDLControlTestSupport.h"

#include "control/mdl/MDLDataComponent.h"
#include "mdl/wrapper/context/Component.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"

using namespace Dyx::MDLDataControl;

namespace MDLControlTest {

void MDLControlFixture::SetUp()
{
    ModuleControlFixture::SetUp();
    auto* registry = Zelk::Core::ComponentsTable::instance();
    registry->remove(component);
    Dyx::Editor::Components::IRay::Component::Settings settings;
    settings.sdkLibraryPath = VornikTest::runtimeFolder() + "/libmdl_sdk.so";
    // A virtual call, so a derived fixture chooses its folder before the runtime starts.
    settings.mdlPath = mdlRoot();
    settings.plugins = {0};
    registry->add(new Dyx::Editor::Components::IRay::Component(settings));
    // A failed start leaves SetUp here, before the data component is added.
    ASSERT_TRUE(Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>()) << "the MDL runtime did not start";
    registry->add(new MDLDataComponent);
}

std::string MDLControlFixture::mdlRoot() const
{
    return VornikTest::dataDir() + "/mdl_control/mdl";
}

} // namespace MDLControlTest
