#pragma once

// The components the MDL graph benchmarks load packages with.

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "mdl/wrapper/context/Component.h"
#include "package/mdl/MDLDataFactory.h"

#include <QCoreApplication>
#include <QString>

namespace VornikBench {

// Commands, the asynchronous modifier, the MDL runtime the build puts in bin/plugins/mdl (its
// first plug-in), the package components and the MDL data factory.
inline void registerMDLGraphComponents(Zelk::Core::ComponentsTable::Holder* registry)
{
    const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
    registry->add(new Zelk::Data::DataModifierAsync(commands));
    Dyx::Editor::Components::IRay::Component::Settings settings;
    settings.sdkLibraryPath =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/plugins/mdl/libmdl_sdk.so")).toStdString();
    settings.plugins = {0};
    registry->add(new Dyx::Editor::Components::IRay::Component(settings));
    Vornik::Services::registerPackageComponents(registry);
    registry->add(new Dyx::MDLData::MDLDataFactory);
}

} // namespace VornikBench
