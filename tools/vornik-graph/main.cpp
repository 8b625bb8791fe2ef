// vornik-graph info PACKAGE --graph PATH [--qlm-library FOLDER]...
// vornik-graph cook PACKAGE --graph PATH -o FILE [--deterministic] [--carry-png-files] [--size W H] [--size-limit N]
//     [--node UID]... [--describe FILE.xml]
// vornik-graph link FILE.qlam -o FILE.lnk [--platform NAME|ID] [--programs] [--map FILE.pamc] [--code FILE.bin]
//                   [--shaders FOLDER]
// vornik-graph inspect FILE.qlam|FILE.lnk
// vornik-graph render PACKAGE --graph PATH --od FOLDER [--size W H] [--size-limit N] [--node UID]... [--programs]
//     [--engine ID|PATH] [--profile] [--cook-decodes-bitmaps] [--whole-images]
// vornik-graph watch PACKAGE --graph PATH [--qlm-library FOLDER]... CHANGE...
// vornik-graph errors PACKAGE... [--qlm-library FOLDER]... [--wait-ms N] [--copy FILE DESTINATION]...
// Opens a package with its dependencies as the QLM actions do and prints one compositing
// graph as its controllers see it, as one JSON document (fields: README.md), or cooks it
// into a compiled assembly; links an assembly through graph rendering's link step and dumps
// assemblies and linked buffers. Any failure is one line on standard error and exit code 1.
#include "GraphCook.h"
#include "GraphErrors.h"
#include "GraphEdit.h"
#include "GraphProfile.h"
#include "GraphFunc.h"
#include "GraphInfo.h"
#include "GraphInspect.h"
#include "GraphLink.h"
#include "GraphRender.h"
#include "GraphWatch.h"
#include "PackageOpening.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
// This tool builds without Qt's keyword macros; the watcher manager's header uses one.
#define signals Q_SIGNALS
#include "core/watchers/FileSystemWatcherMgr.h"
#undef signals
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "tools/ToolHelp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>

#include <clocale>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <iostream>

using namespace Zelk::QLMDataControl;

namespace {

constexpr const char* usageText =
    "usage: vornik-graph info PACKAGE --graph PATH [--qlm-library FOLDER]...\n"
    "       vornik-graph cook PACKAGE --graph PATH -o FILE.qlam [--deterministic] [--carry-png-files] [--size W H] "
    "[--size-limit N]\n"
    "                    [--node UID]... [--describe FILE.xml]\n"
    "       vornik-graph link FILE.qlam -o FILE.lnk [--platform NAME|ID] [--programs] [--map FILE.pamc]\n"
    "                    [--code FILE.bin] [--shaders FOLDER]\n"
    "       vornik-graph inspect FILE.qlam|FILE.lnk\n"
    "       vornik-graph render PACKAGE --graph PATH --od FOLDER [--size W H] [--size-limit N] [--node UID]...\n"
    "                    [--programs] [--engine ID|PATH] [--profile] [--cook-decodes-bitmaps] [--whole-images]\n"
    "       vornik-graph watch PACKAGE --graph PATH [--qlm-library FOLDER]... CHANGE...\n"
    "       vornik-graph func PACKAGE --graph PATH [--node UID] [--param IDENTIFIER] ...\n"
    "       vornik-graph errors PACKAGE... [--qlm-library FOLDER]... [--wait-ms N] [--copy FILE DESTINATION]...\n"
    "       vornik-graph edit PACKAGE [--qlm-library FOLDER]... [--qlm-alias ALIAS://FOLDER]...\n"
    "                    [--conversions] EDIT...\n"
    "                    (--set-default ID=VALUE: a vector's components separated by commas, as 0.9,0.9,0.9,1;\n"
    "                    --tweak-from UID,PARAMETER[,ID]: a graph input made from the node's parameter, of its\n"
    "                    type and value, the parameter left as it is; --write FILE: never the edited package)\n"
    "       vornik-graph profile PACKAGE --graph PATH [--size W H] [--qlm-library FOLDER]...\n"
    "       (each command's options: tools/vornik-graph/README.md)\n";

int fail(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

// info, cook and render end before a change on disk could matter: the files they read are
// not watched. Before the services, which drop it with the other components.
void watchNoFiles()
{
    Zelk::Core::ComponentsTable::instance()->add(
        new Zelk::Core::FileSystemWatcherMgr(Zelk::Core::FileSystemWatcherMgr::Watching::None));
}

// Ends the process once every file is written and closed and every line is out: the system
// takes the packages, the services, the libraries and the idle threads back faster than their
// teardown object by object (a third of a small render's time after its last file).
[[noreturn]] void leaveProcess(int exitCode)
{
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// Opens the package with its dependencies and finds the compositing graph; null after its
// failure line.
Zelk::QLMData::Content::Graph* openGraph(const QString& packageFile, const QString& graphPath,
                                         const QStringList& libraries)
{
    Zelk::QLMData::Content::Package* package = VornikGraph::openPackage(packageFile, libraries);
    if (!package)
        return nullptr;
    const QString file = QFileInfo(packageFile).absoluteFilePath();
    const Zelk::Data::DataPointerBox<Zelk::Data::BaseObject> found = PkgUrl::resolve(package, PkgUrl::prefix() + graphPath);
    if (!found) {
        fail(QStringLiteral("no graph at %1 in %2").arg(graphPath, file));
        return nullptr;
    }
    auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(found.get());
    if (!graph)
        fail(QStringLiteral("not a compositing graph: %1").arg(graphPath));
    return graph;
}

int info(Zelk::QLMData::Content::Graph* graph, const QString& graphPath)
{
    CompGraphController* controller = GraphControllerListener::sGetCompGraphController(Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Graph>(graph));
    if (!controller)
        return fail(QStringLiteral("not a compositing graph: %1").arg(graphPath));
    std::cout << QJsonDocument(VornikGraph::describeGraph(*controller)).toJson(QJsonDocument::Indented).toStdString();
    return 0;
}

// The cook options; an error text when a number does not parse.
std::optional<QString> readCookRequest(const QCommandLineParser& parser, const QCommandLineOption& output,
                                       const QCommandLineOption& deterministic, const QCommandLineOption& size,
                                       const QCommandLineOption& sizeLimit, const QCommandLineOption& node,
                                       VornikGraph::CookRequest& request)
{
    request.outputFile = parser.value(output);
    request.deterministic = parser.isSet(deterministic);
    bool ok = true;
    if (parser.isSet(size)) {
        const QStringList values = parser.values(size);
        bool okWidth = false;
        bool okHeight = false;
        if (values.size() == 2)
            request.size = std::pair(values.at(0).toInt(&okWidth), values.at(1).toInt(&okHeight));
        if (!okWidth || !okHeight || request.size->first < 0 || request.size->second < 0)
            return QStringLiteral("--size takes two non-negative numbers (log2 of width and height)");
    }
    if (parser.isSet(sizeLimit)) {
        request.sizeLimit = parser.value(sizeLimit).toInt(&ok);
        if (!ok)
            return QStringLiteral("--size-limit takes a number");
    }
    for (const QString& value : parser.values(node)) {
        request.nodes.append(value.toUInt(&ok));
        if (!ok)
            return QStringLiteral("--node takes a node uid: %1").arg(value);
    }
    return std::nullopt;
}

// Whether the command line is a render that names no engine: its engine, the default one, is
// known before anything is parsed.
bool rendersWithTheDefaultEngine(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "render") != 0)
        return false;
    for (int index = 2; index < argc; ++index)
        if (std::strncmp(argv[index], "--engine", 8) == 0 || std::strcmp(argv[index], "--") == 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // A render's default engine is bound while the application object is made: the binding (the
    // back end's libraries loaded) comes first on the way to the engine's first band.
    std::promise<void> applicationMade;
    const std::shared_future<void> applicationReady = applicationMade.get_future().share();
    std::optional<std::future<VornikGraph::EngineStart>> earlyEngine;
    if (rendersWithTheDefaultEngine(argc, argv))
        earlyEngine = VornikGraph::startEngine(QString(), applicationReady);
    // Once the engine's thread runs, the process ends with _Exit, without the static objects'
    // destructors under it.
    const auto end = [&earlyEngine](int exitCode) {
        if (earlyEngine)
            leaveProcess(exitCode);
        return exitCode;
    };
    QCoreApplication application(argc, argv);
    applicationMade.set_value();
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("func"))
        return VornikGraph::funcCommand(QCoreApplication::arguments());
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("errors"))
        return VornikGraph::errorsCommand(QCoreApplication::arguments());
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("edit"))
        return VornikGraph::editCommand(QCoreApplication::arguments());
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("profile"))
        return VornikGraph::profileCommand(QCoreApplication::arguments());
    QCommandLineParser parser;
    const QCommandLineOption graphOption(QStringLiteral("graph"), QStringLiteral("Graph path in the package"), QStringLiteral("path"));
    const QCommandLineOption libraryOption(QStringLiteral("qlm-library"), QStringLiteral("QLM library folder"), QStringLiteral("folder"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o")}, QStringLiteral("Assembly file to write"), QStringLiteral("file"));
    const QCommandLineOption deterministicOption(QStringLiteral("deterministic"), QStringLiteral("Equal content gives equal bytes"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("log2 of the output width, then the height, as two options"), QStringLiteral("log2"));
    const QCommandLineOption sizeLimitOption(QStringLiteral("size-limit"), QStringLiteral("Largest log2 of an output side"), QStringLiteral("log2"));
    const QCommandLineOption nodeOption(QStringLiteral("node"), QStringLiteral("Uid of a node to cook"), QStringLiteral("uid"));
    const QCommandLineOption describeOption(QStringLiteral("describe"), QStringLiteral("Assembly description XML to write"), QStringLiteral("file"));
    const QCommandLineOption platformOption(QStringLiteral("platform"), QStringLiteral("Engine platform (short name or id)"), QStringLiteral("platform"));
    const QCommandLineOption programsOption(QStringLiteral("programs"), QStringLiteral("Function programs instead of native code"));
    const QCommandLineOption mapOption(QStringLiteral("map"), QStringLiteral("Output map file to write"), QStringLiteral("file"));
    const QCommandLineOption codeOption(QStringLiteral("code"), QStringLiteral("Code piece file to write"), QStringLiteral("file"));
    const QCommandLineOption shadersOption(QStringLiteral("shaders"), QStringLiteral("Folder for the shaders of the linked buffer"), QStringLiteral("folder"));
    const QCommandLineOption folderOption(QStringLiteral("od"), QStringLiteral("Folder for the rendered outputs"), QStringLiteral("folder"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("Engine back end (identifier or file)"), QStringLiteral("engine"));
    const QCommandLineOption profileOption(QStringLiteral("profile"), QStringLiteral("Print each node's time"));
    const QCommandLineOption carryPngOption(QStringLiteral("carry-png-files"),
                                            QStringLiteral("Bitmaps carry the PNG files the engine decodes"));
    const QCommandLineOption cookDecodesOption(QStringLiteral("cook-decodes-bitmaps"),
                                               QStringLiteral("Bitmaps decoded by the cook, none carried as files"));
    const QCommandLineOption wholeImagesOption(QStringLiteral("whole-images"),
                                               QStringLiteral("Image outputs saved whole, none written as their rows come: RGB where "
                                                              "every alpha is 255 (rows keep their alpha unless it is "
                                                              "known opaque before they come)"));
    parser.addOptions({graphOption, libraryOption, outputOption, deterministicOption, sizeOption, sizeLimitOption, nodeOption,
                       describeOption, platformOption, programsOption, mapOption, codeOption, shadersOption, folderOption,
                       engineOption, profileOption, cookDecodesOption, carryPngOption, wholeImagesOption});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("info, cook, link, inspect or render"));
    // The commands with their own parsers are picked out above, by the first argument.
    parser.addPositionalArgument(QStringLiteral("package"), QStringLiteral("The package file"));
    // "--size W H" takes two values: the second one becomes a value of the option too.
    QStringList commandLine = QCoreApplication::arguments();
    // Step over the inserted option, so that it is not taken for another "--size W H".
    for (int index = 1; index + 2 < commandLine.size(); ++index)
        if (commandLine.at(index) == QStringLiteral("--size")) {
            commandLine.insert(index + 2, QStringLiteral("--size"));
            index += 3;
        }
    if (commandLine.value(1) == QStringLiteral("watch"))
        return VornikGraph::watchGraph(commandLine, openGraph);
    if (!parser.parse(commandLine))
        return end(fail(parser.errorText()));
    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    if (command == QStringLiteral("inspect"))
        return arguments.size() == 2 ? VornikGraph::inspectAssembly(arguments.at(1))
                                     : fail(QStringLiteral("usage: vornik-graph inspect FILE.qlam|FILE.lnk"));
    if (command == QStringLiteral("link")) {
        if (arguments.size() != 2 || !parser.isSet(outputOption))
            return fail(QStringLiteral("usage: vornik-graph link FILE.qlam -o FILE.lnk [--platform NAME|ID] [--programs] "
                                       "[--map FILE.pamc] [--code FILE.bin] [--shaders FOLDER]"));
        VornikGraph::GraphLinkRequest link;
        link.assemblyFile = arguments.at(1);
        link.outputFile = parser.value(outputOption);
        if (parser.isSet(platformOption) && !VornikGraph::parsePlatform(parser.value(platformOption), link.platform))
            return fail(QStringLiteral("unknown platform: %1").arg(parser.value(platformOption)));
        link.programs = parser.isSet(programsOption);
        link.mapFile = parser.value(mapOption);
        link.codeFile = parser.value(codeOption);
        link.shaderFolder = parser.value(shadersOption);
        return VornikGraph::linkGraph(link);
    }
    if (command == QStringLiteral("render")) {
        if (arguments.size() != 2 || !parser.isSet(graphOption) || !parser.isSet(folderOption))
            return end(fail(QStringLiteral("usage: vornik-graph render PACKAGE --graph PATH --od FOLDER [--size W H] [--size-limit N] [--node UID]... "
                                           "[--programs] [--engine ID|PATH] [--profile] [--cook-decodes-bitmaps] [--whole-images] [--qlm-library FOLDER]...")));
        VornikGraph::CookRequest cook;
        if (std::optional<QString> error = readCookRequest(parser, outputOption, deterministicOption, sizeOption,
                                                           sizeLimitOption, nodeOption, cook))
            return end(fail(*error));
        VornikGraph::RenderRequest render;
        render.outputFolder = parser.value(folderOption);
        render.size = cook.size;
        render.sizeLimit = cook.sizeLimit;
        render.nodes = cook.nodes;
        render.programs = parser.isSet(programsOption);
        render.engine = parser.value(engineOption);
        render.profile = parser.isSet(profileOption);
        render.cookDecodesBitmaps = parser.isSet(cookDecodesOption);
        render.wholeImages = parser.isSet(wholeImagesOption);
        watchNoFiles();
        std::future<VornikGraph::EngineStart> engine =
            earlyEngine ? std::move(*earlyEngine) : VornikGraph::startEngine(render.engine, applicationReady);
        // The render makes its own engine component.
        const Vornik::Services services(std::string(), Vornik::Services::Parts::CompositingRender);
        Zelk::QLMData::Content::Graph* graph =
            openGraph(arguments.at(1), parser.value(graphOption), parser.values(libraryOption));
        leaveProcess(graph ? VornikGraph::renderGraph(*graph, render, std::move(engine)) : 1);
    }
    const bool cooking = command == QStringLiteral("cook");
    if (command != QStringLiteral("info") && !cooking)
        return fail((command.isEmpty() ? QString() : QStringLiteral("unknown command '%1': ").arg(command))
                    + QStringLiteral("usage: vornik-graph info|cook|inspect|link|render|watch|func|errors|edit|profile "
                                     "ARGUMENT... (each command's options: tools/vornik-graph/README.md)"));
    if (arguments.size() != 2 || !parser.isSet(graphOption)
        || (cooking && !parser.isSet(outputOption)))
        return fail(QStringLiteral("usage: vornik-graph info|cook PACKAGE --graph PATH [--qlm-library FOLDER]... "
                                   "(cook: -o FILE [--deterministic] [--carry-png-files] [--size W H] [--size-limit N] [--node UID]... "
                                   "[--describe FILE.xml])"));
    VornikGraph::CookRequest request;
    if (cooking) {
        std::optional<QString> error = readCookRequest(parser, outputOption, deterministicOption, sizeOption,
                                                       sizeLimitOption, nodeOption, request);
        if (error)
            return fail(*error);
        request.describeFile = parser.value(describeOption);
        request.carryPngFiles = parser.isSet(carryPngOption);
    }
    int result = 1;
    {
        watchNoFiles();
        const Vornik::Services services(std::string(), Vornik::Services::Parts::WithoutRenderDevice);
        if (Zelk::QLMData::Content::Graph* graph =
                openGraph(arguments.at(1), parser.value(graphOption), parser.values(libraryOption)))
            result = cooking ? VornikGraph::cookGraph(*graph, request) : info(graph, parser.value(graphOption));
        Vornik::Services::unregisterOpenPackages();
    }
    return result;
}
