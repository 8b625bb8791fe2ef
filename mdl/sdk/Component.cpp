/*
 * Brings the MDL runtime up for as long as a component object lives. Construction registers a
 * manager in the shared components table, initialises it with a library folder and a log delegate,
 * then configures and starts it; destruction stops, unloads and unregisters it. No pointer to the
 * manager is kept here: shutdown looks it up in the table by type. A failed step takes the manager
 * out of the table again, and the constructor still completes.
 */
#include "mdl/sdk/Component.h"

#include "core/ApplicationSettings.h"
#include "core/ComponentsTable.h"
#include "core/Log.h"
#include "mdl/sdk/FileUtils.h"
#include "mdl/sdk/IRayMgr.h"

#include <QDir>
#include <QFileInfo>

namespace Dyx::Editor::Components::IRay {

namespace {

const Zelk::Core::Log::ChannelLogger logChannel("IRay");

using Zelk::Core::ComponentsTable;
using Zelk::IRay::IRayMgr;

// Writes the MDL-side messages into the system log: the runtime's under their category,
// ours under the delegate's own channel.
class IRayLogDelegate : public Zelk::IRay::LogMgr::Delegate
{
public:
    explicit IRayLogDelegate(QString channelName)
        : name(std::move(channelName))
    {
    }

    void message(const char* text, const char* category, int severity) override
    {
        // Severities 1 and 2 pass through unchanged; any other value, such as 0 or 3, is logged at
        // level 0.
        const int level = severity == 1 ? 1 : severity == 2 ? 2 : 0;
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
    // A given path that does not exist ends the search with an empty string; the plugin folder is
    // tried when no path was given.
    if (!sdkLibraryPath.empty()) {
        if (!QFileInfo::exists(toQ(sdkLibraryPath))) {
            logChannel.warning(QStringLiteral("Given SDK library path does not point to a valid file: %1")
                                   .arg(toQ(sdkLibraryPath)));
            return std::string();
        }
        logChannel.info(QStringLiteral("Using provided SDK library path: %1").arg(toQ(sdkLibraryPath)));
        // The folder is passed on, not the file: "/opt/mdl/lib.so" gives "/opt/mdl".
        return QFileInfo(toQ(sdkLibraryPath)).absolutePath().toStdString();
    }
    const QString pluginFolder = Zelk::Core::ApplicationSettings::instance().findFile(QStringLiteral("plugins/mdl"));
    if (pluginFolder.isEmpty() || !QFileInfo(pluginFolder).isDir())
        return std::string();
    return pluginFolder.toStdString();
}

QSharedPointer<IRayMgr> registeredManager()
{
    return ComponentsTable::get<IRayMgr>();
}

void removeManager(const QSharedPointer<IRayMgr>& manager)
{
    ComponentsTable::instance()->remove(manager);
}

} // namespace

class Component::Data
{
public:
    explicit Data(const Settings& settings)
    {
        if (!settings.dumpTarget.empty())
            logChannel.warning(QStringLiteral("MDL module descriptions are not written by this build: %1")
                                   .arg(toQ(settings.dumpTarget)));
        start(settings);
    }

    ~Data() { shutdown(); }

    // The manager enters the table before init(), so each failure path has to remove it. After a
    // failed init() removal is enough, whereas a failed start() follows a successful init() and is
    // undone with unload() first.
    bool start(const Settings& settings)
    {
        const QSharedPointer<IRayMgr> manager = ComponentsTable::instance()->add(new IRayMgr);
        IRayMgr::InitParams params;
        params.sdkPath = chooseSdkFolder(settings.sdkLibraryPath);
        params.logDelegates.push_back(std::make_shared<IRayLogDelegate>(QStringLiteral("IRay")));
        switch (manager->init(params)) {
        case IRayMgr::InitOk:
            break;
        case IRayMgr::AlreadyInitialized:
            logChannel.warning(QStringLiteral("IRayMgr already initialized"));
            removeManager(manager);
            return false;
        case IRayMgr::ContextFailed:
            logChannel.warning(QStringLiteral("IRay Context creation Failed"));
            removeManager(manager);
            return false;
        default:
            logChannel.warning(QStringLiteral("Bad LibNeuray interface"));
            removeManager(manager);
            return false;
        }
        IRayMgr::SDKConfig config;
        config.mdlPaths.push_back(settings.mdlPath);
        // An empty plugin list is replaced by a list of one element with the value 0, not by
        // another empty list.
        config.plugins = settings.plugins.empty() ? std::vector<int>{0} : settings.plugins;
        manager->configure(config);
        if (manager->start(false))
            return true;
        manager->unload();
        removeManager(manager);
        return false;
    }

    void shutdown()
    {
        // May be empty, for instance after a failed start. Otherwise this pointer keeps the
        // manager alive while it is stopped, unloaded and removed, in that order.
        const QSharedPointer<IRayMgr> manager = registeredManager();
        if (!manager)
            return;
        manager->stop(false);
        manager->unload();
        removeManager(manager);
    }
};

Component::Component(const Settings& settings)
    : data(std::make_unique<Data>(settings))
{
}

// Defaulted here because destroying the unique_ptr needs the complete Data type.
Component::~Component() = default;

} // namespace Dyx::Editor::Components::IRay
