/*
 * Loads packages with an error manager registered, waits for the checks to finish and prints what
 * they found. errorsCommand reads the arguments, sets up the log and the services, and hands over
 * to runErrors, which registers the manager before loading, attaches proxies to the packages,
 * creates the function graph controllers and then calls settle ahead of each printReport. Both
 * reports walk the same tree, so the second can be compared with the first to see what the copied
 * files changed. Pending work advances through the Qt event loop, so findings are read after
 * settle has run it.
 */
#include "GraphErrors.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "core/log/LogToConsoleDelegate.h"
#include "core/urls/UrlAliases.h"
#include "package/content/ContentObjectBase.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/Package.h"
#include "control/qlm/behaviors/DataNotifier.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/packages/PackageDependencyRef.h"
// This tool is built without Qt's keyword macros; the package list manager's interface uses
// "signals".
#define signals Q_SIGNALS
#include "control/qlm/packages/PackagesListManager.h"
#undef signals
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/errors/ErrorMessageListener.h"
#include "control/errors/ErrorMessages.h"
#include "control/errors/ErrorMessageProxy.h"
#include "control/errors/ErrorMgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Msg;
using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;

namespace VornikGraph {

namespace {

struct ErrorsRequest
{
    QStringList packages;
    QStringList libraries;
    int waitMs = 5000;
    std::vector<std::pair<QString, QString>> copies;
};

int errorsFail(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

std::optional<QString> readErrorsRequest(const QStringList& arguments, ErrorsRequest& request)
{
    // Index 0 is the program and 1 the command name. An option short of its values fails the size
    // test in its own branch and falls to the double-dash branch, hence the word incomplete there.
    // With seven arguments and --copy at 4, 4 + 2 is below 7, so 5 and 6 are taken and the loop
    // goes on at 7.
    for (qsizetype index = 2; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument == QLatin1String("--qlm-library") && index + 1 < arguments.size()) {
            request.libraries.append(arguments.at(++index));
        } else if (argument == QLatin1String("--wait-ms") && index + 1 < arguments.size()) {
            bool ok = false;
            request.waitMs = arguments.at(++index).toInt(&ok);
            if (!ok || request.waitMs < 0)
                return QStringLiteral("--wait-ms takes a non-negative number of milliseconds");
        } else if (argument == QLatin1String("--copy") && index + 2 < arguments.size()) {
            request.copies.emplace_back(arguments.at(index + 1), arguments.at(index + 2));
            index += 2;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown or incomplete option: %1").arg(argument);
        } else {
            request.packages.append(argument);
        }
    }
    if (request.packages.isEmpty())
        return QStringLiteral("usage: vornik-graph errors PACKAGE... [--qlm-library FOLDER]... [--wait-ms N] "
                              "[--copy FILE DESTINATION]...");
    return std::nullopt;
}

// Runs the event loop until no check is due (or the time is up). A file-system notice comes
// some milliseconds after its change, so quiet is trusted only after a short settling time.
void settle(const Errors::ErrorMgr& manager, int waitMs, int settleMs)
{
    QElapsedTimer clock;
    clock.start();
    // A limit of 0 skips the loop altogether, and running out of time is not reported: the caller
    // prints whatever has been found by then. With waitMs at 200 and settleMs at 300 the time
    // normally runs out before quiet is accepted, so the full 200 ms are spent.
    while (clock.elapsed() < waitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (clock.elapsed() >= settleMs && !manager.hasPendingWork()) {
            // Events still queued may bring new checks, so one more pass is made and the manager
            // has to be idle after it as well.
            QCoreApplication::processEvents();
            if (!manager.hasPendingWork())
                return;
        }
    }
}

// Visits the root and then its descendants depth first, with an explicit stack instead of
// recursion. Children are gathered after the visit, so ones that the visit adds are walked too.
// Pushing a, b, c in reverse leaves a on top, so a and what lies below it come before b. The
// visitor must not delete objects still waiting on the stack, which holds plain pointers.
template <class Visit>
void walkTree(BaseObject* root, const Visit& visit)
{
    std::vector<BaseObject*> pending{root};
    while (!pending.empty()) {
        BaseObject* object = pending.back();
        pending.pop_back();
        visit(object);
        std::vector<BaseObject*> children;
        object->forEachChild([&children](BaseObject* child) {
            children.push_back(child);
            return false;
        });
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Content objects and packages are named by their URL alone; for other objects the name from
// meta() is added after a hash sign.
QString objectName(const BaseObject* object)
{
    const QString url = PkgUrl::fromObject(object);
    if (dynamic_cast<const Zelk::QLMData::Content::ContentObjectBase*>(object)
        || dynamic_cast<const Zelk::QLMData::Content::Package*>(object))
        return url;
    return url + QLatin1Char('#') + object->meta().name;
}

QString joinedTexts(const QSharedPointer<Msg>& message)
{
    QStringList texts;
    Msg::visit(message, [&texts](const QSharedPointer<const Msg>& current) {
        if (!current->text.isEmpty())
            texts.append(current->text);
        return true;
    });
    return texts.join(QStringLiteral(" / "));
}

void printReport(int number, BaseObject* root, const QList<PackagesListManager::PackageBox>& packages)
{
    std::cout << "report " << number << '\n';
    walkTree(root, [](BaseObject* object) {
        const Errors::ErrorMessageListener* listener = Errors::ErrorMessageListener::find(object);
        if (!listener || !listener->hasMessages())
            return;
        std::vector<std::pair<std::string, QSharedPointer<Msg>>> findings;
        listener->visitMessages([&findings](const std::string& key, const QSharedPointer<Msg>& message) {
            if (!key.empty())
                findings.emplace_back(key, message);
            return true;
        });
        // Sorting by key makes the lines of one object independent of the order in which the
        // listener visits its messages, so two reports can be compared.
        std::sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, message] : findings)
            std::cout << "finding " << key << ' ' << int(message->getMaxType()) << ' '
                      << objectName(object).toStdString() << ": " << joinedTexts(message).toStdString() << '\n';
    });
    for (const auto& package : packages) {
        if (!package)
            continue;
        // A package without error data still gets its line, with 0 as the type, and no tip lines.
        std::optional<Errors::ErrorData> data = Errors::getErrorData(Errors::ObjectBox(package.get()));
        std::cout << "package " << PkgUrl::fromObject(package.get()).toStdString() << ' '
                  << (data ? int(data->getMaxType()) : 0) << '\n';
        if (!data)
            continue;
        for (const Msg& line : data->getTooltip().lines())
            std::cout << "  tip " << int(line.type) << ' ' << line.text.toStdString() << '\n';
    }
    std::cout.flush();
}

int runErrors(const ErrorsRequest& request)
{
    QSharedPointer<Errors::ErrorMgr> manager;
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        QSharedPointer<DataNotifier> notifier;
        QSharedPointer<DependenciesDictionary> dependencies;
        {
            QMutexLocker lock(&registry->mutex);
            notifier = registry->table.getFirst<DataNotifier>();
            dependencies = registry->table.getFirst<DependenciesDictionary>();
        }
        manager = registry->add(new Errors::ErrorMgr(notifier, dependencies));
    }
    Zelk::Core::UrlAliases aliases;
    for (const QString& library : request.libraries)
        aliases.add(QStringLiteral("qlm"), QDir(library).absolutePath());
    QList<PackagesListManager::PackageBox> packages;
    for (const QString& file : request.packages) {
        QList<PackageDependencyRef> loaded;
        if (Vornik::Services::loadPackageWithDependencies(loaded, {QFileInfo(file).absoluteFilePath()}, aliases, true) != 0)
            return 1;
        for (const PackageDependencyRef& record : loaded)
            packages.append(record.package);
    }
    const auto list = Zelk::Core::ComponentsTable::get<PackagesListManager>();
    BaseObject* root = list->getPackagesList();
    // A host watching the packages: their listeners gather what lies below them.
    std::vector<std::unique_ptr<Errors::ErrorMessageProxy>> watched;
    // The proxies live in watched until runErrors returns, so they are in place for both reports.
    for (const auto& package : packages)
        watched.push_back(std::make_unique<Errors::ErrorMessageProxy>(Errors::ObjectBox(package.get())));
    walkTree(root, [](BaseObject* object) {
        if (dynamic_cast<Zelk::QLMData::Content::FuncGraph*>(object))
            GraphControllerListener::sGetFuncGraphController(DataPointerBox<BaseObject>(object));
    });
    settle(*manager, request.waitMs, 0);
    printReport(1, root, packages);
    if (request.copies.empty())
        return 0;
    // Relative destinations are taken from the folder of the first package named on the command
    // line, while an absolute one is kept as it is. The source is used as given, so a relative one
    // counts from the working directory.
    const QDir base = QFileInfo(request.packages.first()).absoluteDir();
    for (const auto& [source, destination] : request.copies) {
        const QString target = base.absoluteFilePath(destination);
        // QFile::copy does not overwrite, so an existing target has to go first.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return errorsFail(QStringLiteral("cannot copy %1 to %2").arg(source, target));
    }
    // The 300 ms give the file-system notices of the copies time to arrive; the first settle can
    // pass 0 because it follows no copy.
    settle(*manager, request.waitMs, 300);
    printReport(2, root, packages);
    return 0;
}

} // namespace

int errorsCommand(const QStringList& arguments)
{
    ErrorsRequest request;
    if (const std::optional<QString> error = readErrorsRequest(arguments, request))
        return errorsFail(*error);
    int result = 1;
    {
        // The log, "ErrorMgr" lines included, goes to standard output as it is written.
        const Zelk::Core::Log::ScopedPushLogDelegate console(
            QSharedPointer<Zelk::Core::Log::AbstractDelegate>(new Zelk::Core::Log::LogToConsoleDelegate));
        const Vornik::Services services;
        // By the time the open packages are unregistered runErrors has returned and its proxies
        // are destroyed, while the services still exist because their scope ends later. The
        // console delegate was pushed before the services and outlives them, so lines logged while
        // they shut down can still reach it.
        result = runErrors(request);
        Vornik::Services::unregisterOpenPackages();
    }
    return result;
}

} // namespace VornikGraph
