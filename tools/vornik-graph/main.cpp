// vornik-graph info PACKAGE --graph PATH [--qlm-library FOLDER]...
// Opens a package with its dependencies as the QLM actions do and prints one compositing
// graph as its controllers see it, as one JSON document (fields: README.md). Any failure is
// one line on standard error and exit code 1.
#include "GraphInfo.h"

#include "app/Services.h"
#include "core/UrlAliases.h"
#include "qlm/content/Graph.h"
#include "qlm/content/Package.h"
#include "qlm/control/PackageDependencyRef.h"
#include "qlm/control/PkgUrl.h"
#include "qlm/control/controllers/CompGraphController.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <clocale>
#include <iostream>

using namespace Zelk::QLMDataControl;

namespace {

int fail(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

int info(const QString& packageFile, const QString& graphPath, const QStringList& libraries)
{
    Zelk::Core::UrlAliases aliases;
    for (const QString& library : libraries)
        aliases.add(QStringLiteral("qlm"), QDir(library).absolutePath());
    QList<PackageDependencyRef> loaded;
    const QString file = QFileInfo(packageFile).absoluteFilePath();
    // The loader says itself which file it could not read.
    if (Vornik::Services::loadPackageWithDependencies(loaded, {file}, aliases, true) != 0)
        return 1;
    if (loaded.isEmpty() || !loaded.first().package)
        return fail(QStringLiteral("cannot read package: %1").arg(file));
    const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> found =
        PkgUrl::resolve(loaded.first().package.get(), PkgUrl::prefix() + graphPath);
    if (!found)
        return fail(QStringLiteral("no graph at %1 in %2").arg(graphPath, file));
    auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(found.get());
    if (!graph)
        return fail(QStringLiteral("not a compositing graph: %1").arg(graphPath));
    CompGraphController* controller = GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>(graph));
    if (!controller)
        return fail(QStringLiteral("not a compositing graph: %1").arg(graphPath));
    std::cout << QJsonDocument(VornikGraph::describeGraph(*controller)).toJson(QJsonDocument::Indented).toStdString();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption graphOption(QStringLiteral("graph"), QStringLiteral("Graph path in the package"), QStringLiteral("path"));
    const QCommandLineOption libraryOption(QStringLiteral("qlm-library"), QStringLiteral("QLM library folder"), QStringLiteral("folder"));
    parser.addOption(graphOption);
    parser.addOption(libraryOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("info"));
    parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("The package file"));
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2 || arguments.first() != QStringLiteral("info") || !parser.isSet(graphOption))
        return fail(QStringLiteral("usage: vornik-graph info PACKAGE --graph PATH [--qlm-library FOLDER]..."));
    int result = 0;
    {
        const Vornik::Services services;
        result = info(arguments.at(1), parser.value(graphOption), parser.values(libraryOption));
        Vornik::Services::unregisterOpenPackages();
    }
    return result;
}
