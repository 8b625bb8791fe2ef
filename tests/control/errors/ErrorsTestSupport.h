#pragma once
// The fixture of the error checks' tests: the package components, an error manager and their
// fixtures.

#include "control/qlm/behaviors/DataNotifier.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/errors/ErrorMessageListener.h"
#include "control/errors/ErrorMessages.h"
#include "control/errors/ErrorMgr.h"
#include "control/errors/ResourceErrorProviderCheckColorSpace.h"
#include "tests/control/qlm/ControlTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>

namespace VornikTest {

// The package components as the program registers them, optionally with an error manager
// registered as a host would, and the fixtures of tests/data/qlm/errors.
class ErrorsTest : public ControlTest
{
protected:
    using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;

    void registerErrorManager()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        QSharedPointer<Zelk::QLMDataControl::DataNotifier> notifier;
        QSharedPointer<Zelk::QLMDataControl::DependenciesDictionary> dependencies;
        {
            QMutexLocker lock(&registry->mutex);
            notifier = registry->table.getFirst<Zelk::QLMDataControl::DataNotifier>();
            dependencies = registry->table.getFirst<Zelk::QLMDataControl::DependenciesDictionary>();
        }
        errorMgr = registry->add(new Zelk::QLMDataControl::Errors::ErrorMgr(notifier, dependencies));
    }

    // Whether the colour-space check applies is decided once per process, by the first
    // resource offered: each test decides it again with the engine provider it registers.
    void SetUp() override
    {
        Zelk::QLMDataControl::Errors::ResourceErrorProviderCheckColorSpace::forgetDecision();
        ControlTest::SetUp();
    }

    void TearDown() override
    {
        errorMgr.reset();
        ControlTest::TearDown();
    }

    static QString errorsFixture(const QString& name)
    {
        return QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("qlm/errors/") + name);
    }

    PackageBox loadFixture(const QString& name, bool withDependencies = true)
    {
        Refs loaded;
        if (load(loaded, {errorsFixture(name)}, withDependencies) != 0 || loaded.isEmpty())
            return {};
        return loaded.first().package;
    }

    // The object a package URL names inside the package ("pkg:///main"), or the package.
    static Zelk::Data::BaseObject* at(const PackageBox& package, const QString& path)
    {
        if (path == QLatin1String("pkg:///"))
            return package.get();
        return Zelk::QLMDataControl::PkgUrl::resolve(package.get(), path).get();
    }

    // Undoes the last recorded command.
    void undoLast()
    {
        ASSERT_FALSE(commands.empty());
        if (auto undoable = commands.back().dynamicCast<Zelk::Core::IUndoableCommand>())
            undoable->undo();
    }

    // Runs the event loop until the manager has nothing due, at most the time given: a bound
    // only against a manager that never settles, far above what a slow or instrumented run
    // needs (it returns as soon as the queue is done).
    void settle(int milliseconds = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
            if (errorMgr)
                errorMgr->processQueue();
        } while (clock.elapsed() < milliseconds && (!errorMgr || errorMgr->hasPendingWork()));
        QCoreApplication::processEvents();
        if (errorMgr)
            errorMgr->processQueue();
    }

    // Calls the function on the object and everything below it, depth first.
    static void forEachObject(Zelk::Data::BaseObject* root, const std::function<void(Zelk::Data::BaseObject*)>& visit)
    {
        std::vector<Zelk::Data::BaseObject*> pending{root};
        while (!pending.empty()) {
            Zelk::Data::BaseObject* object = pending.back();
            pending.pop_back();
            visit(object);
            object->forEachChild([&pending](Zelk::Data::BaseObject* child) {
                pending.push_back(child);
                return false;
            });
        }
    }

    // Runs the event loop for the whole time given (timers that are always due: retries).
    static void spin(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }

    // The findings stored on the object: key -> texts of the tree joined by " / ".
    static std::map<std::string, QString> findings(const Zelk::Data::BaseObject* object)
    {
        std::map<std::string, QString> result;
        const auto* listener = Zelk::QLMDataControl::Errors::ErrorMessageListener::find(object);
        if (!listener)
            return result;
        listener->visitMessages([&result](const std::string& key, const QSharedPointer<Zelk::Core::Msg>& message) {
            if (key.empty())
                return true;
            QStringList texts;
            Zelk::Core::Msg::visit(message, [&texts](const QSharedPointer<const Zelk::Core::Msg>& current) {
                if (!current->text.isEmpty())
                    texts.append(current->text);
                return true;
            });
            result[key] = texts.join(QStringLiteral(" / "));
            return true;
        });
        return result;
    }

    static QString finding(const Zelk::Data::BaseObject* object, const std::string& key)
    {
        const auto all = findings(object);
        const auto found = all.find(key);
        return found == all.end() ? QString() : found->second;
    }

    QSharedPointer<Zelk::QLMDataControl::Errors::ErrorMgr> errorMgr;
};

} // namespace VornikTest
