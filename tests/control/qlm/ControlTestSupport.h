#pragma once
// The fixture most controller tests start from: the package components as the program registers
// them, fixtures loaded and opened, commands recorded for undo and redo.

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/urls/UrlAliases.h"
#include "core/commands/UndoableCommand.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace VornikTest {

// Keeps the warnings logged while it is pushed, as "channel: text".
class WarningRecorder : public Zelk::Core::Log::AbstractDelegate
{
public:
    void message(int level, const QString& channel, const QString& text) override
    {
        if (level == Zelk::Core::Log::Warning)
            warnings.append(channel + QStringLiteral(": ") + text);
    }
    QStringList warnings;
};

struct ScopedWarnings
{
    QSharedPointer<WarningRecorder> recorder = QSharedPointer<WarningRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard{recorder};
    const QStringList& list() const { return recorder->warnings; }
};

// Registers a command manager that appends every command it runs to `commands`, the
// modifier over it and the package components, as the program does.
inline QSharedPointer<Zelk::Core::CommandManager> registerRecordedPackageComponents(
    std::vector<Zelk::Core::ICommand::SPtr>& commands)
{
    auto* registry = Zelk::Core::ComponentsTable::instance();
    QSharedPointer<Zelk::Core::CommandManager> commandManager = registry->add(new Zelk::Core::CommandManager(nullptr));
    QObject::connect(commandManager.data(), &Zelk::Core::ICommandManager::commandSucceedSignal,
                     [&commands](const Zelk::Core::ICommand::SPtr& command) { commands.push_back(command); });
    registry->add(new Zelk::Data::DataModifierAsync(commandManager));
    Vornik::Services::registerPackageComponents(registry);
    return commandManager;
}

// Registers the package components as the program does, and records every command run.
class ControlTest : public ::testing::Test
{
protected:
    using PackageBox = Zelk::QLMDataControl::PackagesListManager::PackageBox;
    using Refs = QList<Zelk::QLMDataControl::PackageDependencyRef>;

    void SetUp() override
    {
        commandManager = registerRecordedPackageComponents(commands);
        manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    }

    void TearDown() override
    {
        Vornik::Services::unregisterOpenPackages();
        commands.clear();
        manager.reset();
        commandManager.reset();
        Zelk::Core::ComponentsTable::instance()->clear();
    }

    static QString fixture(const QString& relative)
    {
        return QFileInfo(QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("qlm/control/") + relative))
            .canonicalFilePath();
    }
    static QString fixtureFolder(const QString& relative)
    {
        return QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("qlm/control/") + relative);
    }

    int load(Refs& loaded, const QStringList& files, bool withDependencies = true,
             const Zelk::Core::UrlAliases& aliases = Zelk::Core::UrlAliases())
    {
        return Vornik::Services::loadPackageWithDependencies(loaded, files, aliases, withDependencies);
    }

    std::vector<std::string> openIdentifiers() const
    {
        std::vector<std::string> result;
        for (const PackageBox& package : manager->getPackages())
            result.push_back(package->identifier.value());
        return result;
    }

    PackageBox openPackage(const std::string& identifier) const
    {
        for (const PackageBox& package : manager->getPackages())
            if (package->identifier.value() == identifier)
                return package;
        return PackageBox();
    }

    // Runs the change as one recorded modification.
    void edit(const std::function<void(Zelk::Data::ModificationContext&)>& change)
    {
        Zelk::Core::ComponentsTable::get<Zelk::Data::DataModifierAsync>()->modify(
            [&change](Zelk::Data::ModificationContext& context) {
                change(context);
                return true;
            },
            QString(), QString());
    }

    // Undoes every recorded command, last first, then redoes them in order. Commands run
    // meanwhile (behaviours' own bookkeeping) are not recorded for replay.
    void undoAll()
    {
        const auto recorded = commands;
        for (auto it = recorded.rbegin(); it != recorded.rend(); ++it)
            if (auto undoable = it->dynamicCast<Zelk::Core::IUndoableCommand>())
                undoable->undo();
        commands = recorded;
    }
    void redoAll()
    {
        const auto recorded = commands;
        for (const auto& command : recorded)
            if (auto undoable = command.dynamicCast<Zelk::Core::IUndoableCommand>())
                undoable->redo();
        commands = recorded;
    }

    QSharedPointer<Zelk::Core::CommandManager> commandManager;
    QSharedPointer<Zelk::QLMDataControl::PackagesListManager> manager;
    std::vector<Zelk::Core::ICommand::SPtr> commands;
};

} // namespace VornikTest
