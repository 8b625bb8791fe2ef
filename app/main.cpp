#include "app/AppLog.h"
#include "app/Action.h"
#include "app/ActionManager.h"
#include "app/AllocatorRelaunch.h"
#include "app/CommandLineOptions.h"
#include "app/OutOfMemory.h"
#include "app/RenderDeviceLaunch.h"
#include "app/Services.h"
#include "app/StopSignals.h"
#include "core/settings/ApplicationSettings.h"
#include "core/versions/ApplicationVersion.h"
#include "core/components/ComponentsTable.h"
#include "core/files/FolderLock.h"
#include "core/files/StopSignalRemovals.h"
#include "core/log/Log.h"
#include "core/log/LogToConsoleDelegate.h"
#include "core/progress/TerminalProgress.h"
#include "control/qlm/packages/DummyFeatureUpdater.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The package features this program accepts without an update: none.
const std::vector<std::string> supportedFeatures;

// The console shows the debug lines (the teardown after a run's last line) with
// VORNIK_LOG_DEBUG=1.
void installConsoleLog()
{
    Zelk::Core::Log::LogMgr::init();
    const char* debug = std::getenv("VORNIK_LOG_DEBUG");
    Zelk::Core::Log::LogMgr::addDelegate(QSharedPointer<Zelk::Core::Log::AbstractDelegate>(
        new Zelk::Core::Log::LogToConsoleDelegate(stdout, debug && std::strcmp(debug, "1") == 0)));
}

// "--version" or "-v" alone, the two spellings of the parser's version option; its other
// spellings ("-vh", "--v") reach the parser, which prints the same line.
bool asksVersionAlone(int argc, char* argv[])
{
    return argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0);
}

// Ends a run that started no services once its output is flushed, without the destructors of
// the static objects made at load: such a run gave them nothing to end, and running them
// touches a page of code or data apiece that the run never used (2 % of archive-info's time).
// The temporaries a static object would remove at exit (the temporary folder and its lock) go
// as on a stop signal.
[[noreturn]] void endRunOfNoServices(int exitCode)
{
    Zelk::Core::removeStopSignalTemporaries();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef VORNIK_JEMALLOC_FILE
    Vornik::relaunchWithPackageAllocator(argc, argv);
#endif
    Vornik::installStopSignals();
    Vornik::installOutOfMemoryEnd();
    auto* application = new QCoreApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // Non-ASCII file names, in archives too.
    std::setlocale(LC_CTYPE, "C.UTF-8");

    App::Core::ApplicationVersion& version = App::Core::ApplicationVersion::instance();
    version.setVersion(0, 1, 0, 0, QString());
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vornik"));
    QCoreApplication::setApplicationVersion(version.toString());
    // The parser's version line, printed before the log, the progress line and the actions are
    // set up, which the shortest run of the program never uses; it ends the run as the parser
    // does, without tearing the application down.
    if (asksVersionAlone(argc, argv)) {
        const QString line = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        std::fputs(line.toLocal8Bit().constData(), stdout);
        endRunOfNoServices(EXIT_SUCCESS);
    }

    // On a terminal, standard error shows the progress of long work on one line; made after
    // the console log, which then writes each line between the erasing and the drawing again of
    // the progress line. Ten drawings a second let a step of half a second show that it moves.
    installConsoleLog();
    Zelk::Core::FolderLock::setWaitNotice(
        [](const std::string& line) { Vornik::appLog.warning(QString::fromStdString(line)); });
    const Zelk::Core::TerminalProgress progressLine(STDERR_FILENO, std::chrono::milliseconds(100));

    std::vector<std::string> features = supportedFeatures;
    Zelk::Core::ComponentsTable::instance()->add(new Zelk::QLMDataControl::DummyFeatureUpdater(std::move(features)));

    Vornik::ActionManager actionManager;
    int exitCode = 0;
    bool startedNoServices = false;
    std::shared_ptr<Vornik::Services> services;
    // Names reach the system as the bytes given, never as others Qt's decoding made of them.
    const std::optional<QString> notUtf8 = Vornik::firstNonUtf8Argument(argc, argv);
    if (notUtf8)
        Vornik::vornikLog.error(
            QStringLiteral("Argument '%1' is not UTF-8: file and folder names are taken as UTF-8 only").arg(*notUtf8));
    switch (!notUtf8 ? actionManager.parse(QCoreApplication::arguments()) : Vornik::Action::InvalidOption) {
    case Vornik::Action::Ready: {
        // The render engine's device is the longest part of the start: it comes up while the
        // parameters, the banner and the settings are logged, its lines held for their place.
        // An action of the MDL runtime alone starts neither it nor the package services; one that
        // needs no service starts nothing.
        if (!actionManager.startsNoServices())
            Vornik::openThreadUnwinder();
        std::optional<Vornik::RenderDeviceLaunch> renderDevice;
        if (!actionManager.usesMdlRuntimeOnly())
            renderDevice.emplace();
        actionManager.logParameters();
        version.logBanner();
        Zelk::Core::ApplicationSettings::instance().init();
        startedNoServices = actionManager.startsNoServices();
        const std::string sdkLibrary = actionManager.sdkLibraryPath().toStdString();
        services = renderDevice ? std::make_shared<Vornik::Services>(sdkLibrary, *renderDevice)
                                : std::make_shared<Vornik::Services>(sdkLibrary, actionManager.startsNoServices()
                                                                                     ? Vornik::Services::Parts::Nothing
                                                                                     : Vornik::Services::Parts::MdlRuntime);
        Vornik::vornikLog.info(QStringLiteral("Instance Execute"));
        exitCode = actionManager.run(services.get());
        // Every output is written and closed: the system takes the packages' memory back at
        // exit far faster than destroying them one object at a time.
        services->leaveOpenPackagesToProcessEnd();
        break;
    }
    case Vornik::Action::ParseFailed:
        // No action was named: the lines that say why are logged, the usage printed.
        exitCode = -1;
        break;
    case Vornik::Action::InvalidOption:
        // An unknown action or an option that failed the action's check: its line is logged.
        exitCode = 1;
        break;
    default:
        // Help printed.
        break;
    }

    // The teardown's lines are debug ones: a run's last line is its outcome.
    services.reset();
    Vornik::vornikLog.debug(QStringLiteral("ApplicationSettings: destroy"));
    Zelk::Core::ApplicationSettings::instance().destroy();
    Vornik::vornikLog.debug(QStringLiteral("Destroy Application"));
    delete application;
    Vornik::vornikLog.debug(QStringLiteral("Main End"));
    if (startedNoServices)
        endRunOfNoServices(exitCode);
    return exitCode;
}
