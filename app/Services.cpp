#include "app/Services.h"

#include "core/ApplicationSettings.h"
#include "core/CommandManager.h"
#include "core/ComponentsTable.h"
#include "core/UrlAliasesMgr.h"

namespace Vornik {

using Zelk::Core::ComponentsTable;

Services::Services(const std::string& sdkLibraryPath)
{
    registerComponents(sdkLibraryPath);
}

Services::~Services()
{
    // Components go last registered first, each with the registry's lock free.
    ComponentsTable::instance()->clear();
    Zelk::Core::ApplicationSettings::instance().destroy();
}

// The order matters: components are released in reverse order at teardown.
void Services::registerComponents(const std::string& /*sdkLibraryPath: for the MDL SDK component*/)
{
    ComponentsTable::Holder* registry = ComponentsTable::instance();
    registry->add(new Zelk::Core::UrlAliasesMgr);
    registry->add(new Zelk::Core::CommandManager(nullptr));
}

} // namespace Vornik
