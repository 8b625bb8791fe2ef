// Building the function-graph controllers of a package of 200 functions of 50 nodes each,
// beside reading the same package in the same run (the reference): the ratio is what the
// controllers cost. Each function chains generic "add" nodes fed by a variable getter and a
// constant, so that type resolution and the variable walk have work to do.

#include "app/Services.h"
#include "core/CommandManager.h"
#include "core/ComponentsTable.h"
#include "core/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "qlm/content/Function.h"
#include "qlm/content/Package.h"
#include "qlm/control/controllers/FuncGraphController.h"
#include "qlm/control/controllers/GraphControllerListener.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace Zelk::QLMData::Content;
using Zelk::QLMDataControl::FuncGraphController;
using Zelk::QLMDataControl::GraphControllerListener;

constexpr int functionCount = 200;
constexpr int nodesPerFunction = 50;

QByteArray constant(const char* kind, const QByteArray& value)
{
    return "<funcDatas><funcData><name v=\"__constant__\"/><constantValue><" + QByteArray(kind) + " v=\"" + value
        + "\"/></constantValue></funcData></funcDatas>";
}

// Node 1 reads "$uvtile", node 2 is a Float2 constant, node 3 adds them and each further node
// adds the one before and node 2.
QByteArray functionText(int index)
{
    QByteArray text = "<function><identifier v=\"f" + QByteArray::number(index) + "\"/><uid v=\"" + QByteArray::number(1000 + index)
        + "\"/><paraminputs/><type v=\"512\"/><paramValue><dynamicValue><rootnode v=\"" + QByteArray::number(nodesPerFunction)
        + "\"/><paramNodes>";
    text += "<paramNode><uid v=\"1\"/><function v=\"get_float2\"/><type v=\"512\"/>" + constant("constantValueString", "$uvtile")
        + "</paramNode>";
    text += "<paramNode><uid v=\"2\"/><function v=\"const_float2\"/><type v=\"512\"/>" + constant("constantValueFloat2", "1 2")
        + "</paramNode>";
    for (int uid = 3; uid <= nodesPerFunction; ++uid)
        text += "<paramNode><uid v=\"" + QByteArray::number(uid) + "\"/><connections><connection><identifier v=\"a\"/><connRef v=\""
            + QByteArray::number(uid == 3 ? 1 : uid - 1) + "\"/></connection><connection><identifier v=\"b\"/><connRef v=\"2\"/></connection>"
            "</connections><function v=\"add\"/><type v=\"512\"/></paramNode>";
    text += "</paramNodes></dynamicValue></paramValue></function>\n";
    return text;
}

QByteArray packageText()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"functions\"/>"
                      "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{functions}\"/>"
                      "<versionUID v=\"1\"/><dependencies/><content>\n";
    for (int i = 0; i < functionCount; ++i)
        text += functionText(i);
    text += "</content></package>\n";
    return text;
}

struct Setup
{
    int argc = 1;
    char name[32] = "qlm_functions_bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTemporaryDir dir;
    QString path;

    Setup()
    {
        auto* registry = Zelk::Core::ComponentsTable::instance();
        const auto commands = registry->add(new Zelk::Core::CommandManager(nullptr));
        registry->add(new Zelk::Data::DataModifierAsync(commands));
        Vornik::Services::registerPackageComponents(registry);
        path = dir.filePath(QStringLiteral("functions.qlm"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(packageText());
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

Package* loadPackage()
{
    QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
    if (Vornik::Services::loadPackageWithDependencies(loaded, {setup().path}, Zelk::Core::UrlAliases(), false) != 0
        || loaded.isEmpty() || !loaded.first().package)
        return nullptr;
    return loaded.first().package.get();
}

void close()
{
    Vornik::Services::unregisterOpenPackages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_ReadFunctionsPackage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!loadPackage()) {
            state.SkipWithError("package not loaded");
            break;
        }
        close();
    }
}

void BM_ReadFunctionsPackageAndBuildControllers(benchmark::State& state)
{
    for (auto _ : state) {
        Package* package = loadPackage();
        if (!package) {
            state.SkipWithError("package not loaded");
            break;
        }
        int used = 0;
        for (Zelk::Data::BaseObject* child : package->content) {
            auto* function = dynamic_cast<Function*>(child);
            auto* graph = function ? function->paramValue.valueAs<FuncGraph>() : nullptr;
            FuncGraphController* controller =
                graph ? GraphControllerListener::sGetFuncGraphController(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graph))
                      : nullptr;
            used += controller && controller->isVariableUsed("$uvtile") ? 1 : 0;
        }
        if (used != functionCount) {
            state.SkipWithError("a function's controllers do not see the variable");
            break;
        }
        close();
    }
}

BENCHMARK(BM_ReadFunctionsPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFunctionsPackageAndBuildControllers)->Unit(benchmark::kMillisecond);

} // namespace
