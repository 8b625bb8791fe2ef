/*
 * Runs the IRay runtime for as long as a Component lives. Constructing its Data registers an
 * IRayMgr in the ComponentsTable, then initialises, configures and starts it; destruction stops,
 * unloads and unregisters it. Later steps look the manager up in the table instead of holding it,
 * so after a failed start they find none and do nothing. On request, modules are described on
 * standard output or in files as the module manager announces them.
 */
#include "mdl/wrapper/context/Component.h"

#include "mdl/wrapper/context/ComponentData.h"

#include "core/settings/ApplicationSettings.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/Utf8Paths.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/modules/ModuleDumper.h"

#include <QDir>
#include <QFileInfo>

#include <fstream>
#include <optional>
#include <string_view>
#include <cstdio>
#include <sstream>

namespace Dyx::Editor::Components::IRay {

namespace {

const Zelk::Core::Log::ChannelLogger logChannel("IRay");

using Zelk::Core::ComponentsTable;
using Zelk::IRay::IRayMgr;

// Writes the MDL-side messages into the system log: the runtime's under their category,
// ours under the delegate's own channel.
class IRayLogDelegate : public Zelk::IRay::MDLLogMgr::Delegate
{
public:
    explicit IRayLogDelegate(QString channelName)
        : name(std::move(channelName))
    {
    }

    void message(const char* text, const char* category, int severity) override
    {
        // The severities are the log's levels; any other is information.
        const int level =
            severity >= Zelk::Core::Log::Debug && severity <= Zelk::Core::Log::Error ? severity : Zelk::Core::Log::Info;
        // A null category stands for one of our own messages and is replaced by the delegate's
        // channel name; a null text is logged as an empty one.
        Zelk::Core::Log::LogMgr::log(level, category ? QString::fromUtf8(category) : name,
                                     text ? QString::fromUtf8(text) : QString());
    }

private:
    QString name;
};

QString toQ(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The folder of the runtime library: the one holding the given file, else "plugins/mdl";
// empty for the default library search.
std::string chooseSdkFolder(const std::string& sdkLibraryPath)
{
    if (!sdkLibraryPath.empty()) {
        // A given path that does not exist ends the choice with the default library search;
        // "plugins/mdl" is not tried in its place.
        if (!QFileInfo::exists(toQ(sdkLibraryPath))) {
            logChannel.warning(QStringLiteral("Given SDK library path does not point to a valid file: %1")
                                   .arg(toQ(sdkLibraryPath)));
            return std::string();
        }
        logChannel.info(QStringLiteral("Using provided SDK library path: %1").arg(toQ(sdkLibraryPath)));
        // Only the folder of the given file is used: "/opt/sdk/lib.so" gives "/opt/sdk".
        return QFileInfo(toQ(sdkLibraryPath)).absolutePath().toStdString();
    }
    const std::optional<QString> pluginFolder =
        Zelk::Core::ApplicationSettings::instance().findFile(QStringLiteral("plugins/mdl"));
    if (!pluginFolder || !QFileInfo(*pluginFolder).isDir())
        return std::string();
    return pluginFolder->toStdString();
}

QSharedPointer<IRayMgr> registeredManager()
{
    return ComponentsTable::get<IRayMgr>();
}

void removeManager(const QSharedPointer<IRayMgr>& manager)
{
    ComponentsTable::instance()->remove(manager);
}

// A module description file name: the database name with the characters that file systems
// refuse made "_" ("mdl::base" gives "mdl__base").
std::string dumpFileBaseName(const std::string& moduleDBName)
{
    std::string name = moduleDBName;
    for (char& c : name)
        if (std::string_view("*/\\?|\":<>").find(c) != std::string_view::npos)
            c = '_';
    return name;
}

// A file that cannot be opened is skipped: the descriptions are a debugging aid.
template <typename Write>
void writeDumpFile(const QString& path, Write write)
{
    std::ofstream file(path.toStdString(), std::ios::out | std::ios::trunc);
    if (file)
        write(file);
}

} // namespace

Component::Data::Data(const Settings& settings)
    : dumpDir(QString())
{
    // "<stdout>" is a marker and not a folder name, so no folder is made for it. The folder must
    // be made before start runs, because connectModuleDumps connects the file output only if it
    // exists.
    if (!settings.dumpTarget.empty() && settings.dumpTarget != "<stdout>") {
        dumpDir.setPath(toQ(settings.dumpTarget));
        dumpDir.mkpath(QStringLiteral("."));
    }
    // A failed start leaves the manager unregistered, and is told here: whatever needs the
    // runtime then fails at its lookup.
    if (const std::optional<QString> failure = start(settings))
        logChannel.warning(*failure);
}

// After a failed start no manager is registered, and shutdown returns at once.
Component::Data::~Data()
{
    shutdown();
}

// Returns nothing on success and the text of the failure otherwise. Each failing path takes the
// manager out of the table again, so that a registered manager means a started runtime once this
// has returned.
std::optional<QString> Component::Data::start(const Settings& settings)
{
    const QSharedPointer<IRayMgr> manager = ComponentsTable::instance()->add(new IRayMgr);
    IRayMgr::InitParams params;
    params.sdkPath = chooseSdkFolder(settings.sdkLibraryPath);
    params.logDelegates.push_back(std::make_shared<IRayLogDelegate>(QStringLiteral("IRay")));
    // A failed init is followed by removal alone; unload is called only where init has succeeded.
    if (const int result = manager->init(params); result != IRayMgr::InitOk) {
        removeManager(manager);
        return result == IRayMgr::AlreadyInitialized ? QStringLiteral("IRayMgr already initialized")
               : result == IRayMgr::ContextFailed    ? QStringLiteral("IRay Context creation Failed")
                                                     : QStringLiteral("Bad LibNeuray interface");
    }
    IRayMgr::SDKConfig config;
    if (settings.mdlPath)
        config.mdlPaths.push_back(*settings.mdlPath);
    // An empty plug-in list is replaced by one holding the single entry 0.
    config.plugins = settings.plugins.empty() ? std::vector<int>{0} : settings.plugins;
    // Missing image plug-ins cost a warning only, and the start goes ahead without them.
    if (!manager->configure(config))
        logChannel.warning(QStringLiteral("IRay image plug-ins not loaded from '%1'").arg(toQ(params.sdkPath)));
    // Connected after init, which the context lookup depends on, and before the start, so that a
    // module added while starting is described too.
    if (!settings.dumpTarget.empty())
        connectModuleDumps(settings.dumpTarget);
    if (manager->start(false))
        return std::nullopt;
    // The text is taken from the manager before the unload and the removal below.
    const QString failure = QStringLiteral("IRay not started: %1").arg(toQ(manager->failure()));
    // The start's failure is what is reported; the unload only frees what init loaded.
    (void)manager->unload();
    removeManager(manager);
    return failure;
}

// Returns without connecting when there is no manager, context or module manager, so a lack of
// descriptions does not stop the start.
void Component::Data::connectModuleDumps(const std::string& dumpTarget)
{
    const QSharedPointer<IRayMgr> manager = registeredManager();
    Zelk::IRay::Context* context = manager ? manager->getContext() : nullptr;
    const std::shared_ptr<Zelk::IRay::MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!modules)
        return;
    // Data is the receiver of the signal, so Qt drops the connection when Data is destroyed. If
    // the dump folder could not be made, nothing is connected.
    if (dumpTarget == "<stdout>")
        connect(modules.get(), &Zelk::IRay::MDLModuleMgr::signalMDLModuleAdded, this, &Data::dumpMDLModuleOnStdErr);
    else if (dumpDir.exists())
        connect(modules.get(), &Zelk::IRay::MDLModuleMgr::signalMDLModuleAdded, this, &Data::dumpMDLModuleOnFile);
}

void Component::Data::shutdown()
{
    const QSharedPointer<IRayMgr> manager = registeredManager();
    if (!manager)
        return;
    // The unload goes ahead after a failed stop too.
    if (!manager->stop(false))
        logChannel.warning(QStringLiteral("IRay not stopped: %1").arg(toQ(manager->failure())));
    (void)manager->unload();
    // Removed last, so the manager can still be looked up during stop and unload. The local
    // pointer keeps the object alive until this function ends.
    removeManager(manager);
}

void Component::Data::dumpMDLModuleOnStdErr(Zelk::IRay::MDLModule::SPtr module)
{
    const QSharedPointer<IRayMgr> manager = registeredManager();
    if (!manager || !module)
        return;
    const Zelk::IRay::ModuleDumper dumper(manager->getContext(), module);
    // Both parts are gathered first and written to standard output with one call, so the
    // description goes out in one piece.
    std::ostringstream text;
    dumper.dump(text);
    dumper.dumpConversions(text);
    const std::string bytes = text.str();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void Component::Data::dumpMDLModuleOnFile(Zelk::IRay::MDLModule::SPtr module)
{
    const QSharedPointer<IRayMgr> manager = registeredManager();
    if (!manager || !module)
        return;
    const Zelk::IRay::ModuleDumper dumper(manager->getContext(), module);
    // A module "mdl::base" gives "mdl__base.txt" and "mdl__base_conversions.txt"; files of those
    // names from an earlier run are overwritten.
    const QString base = toQ(dumpFileBaseName(module->getDBName()));
    writeDumpFile(dumpDir.filePath(base + QStringLiteral(".txt")), [&](std::ostream& out) { dumper.dump(out); });
    writeDumpFile(dumpDir.filePath(base + QStringLiteral("_conversions.txt")),
                  [&](std::ostream& out) { dumper.dumpConversions(out); });
}

// Construction completes even if the runtime did not start; that failure appears in the log only.
Component::Component(const Settings& settings)
    : data(std::make_unique<Data>(settings))
{
}

// Defaulted here and not in the class, because the unique_ptr can delete Data only where its full
// definition is known.
Component::~Component() = default;

} // namespace Dyx::Editor::Components::IRay
