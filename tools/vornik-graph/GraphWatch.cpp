/*
 * Runs the watch command: the command line becomes an ordered list of changes, which are applied
 * one at a time to an opened graph while a log notes the nodes they invalidate. Settling the event
 * queue after an edit lets late notifications arrive before the log is emptied for that change's
 * line. Choosing a tile edits nothing and prints tiles in place of uids. A refused change is
 * reported and the next one still runs, so the exit code tells whether the graph could be watched,
 * not whether its changes fitted.
 */
#include "GraphWatch.h"

#include "app/Services.h"
#include "core/UVTileCoordinate.h"
#include "data/object/NodeInstancePath.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/values/ValueVariant.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/nodes/BaseNodeController.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/OptionsController.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
// This tool builds without Qt's keyword macros; the resource listeners' headers use one.
#define signals Q_SIGNALS
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ResourceResolver.h"
#undef signals
#include "control/qlm/controllers/parameters/TweakInputController.h"
#include "control/qlm/resources/ImageResolver.h"
#include "control/qlm/resources/UVTileProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <boost/signals2/connection.hpp>

#include <iostream>
#include <optional>
#include <set>
#include <vector>

using namespace Zelk;
using namespace Zelk::QLMDataControl;
using Zelk::QLMData::Content::Graph;

namespace {

// The option is kept as typed, since apply() picks its branch by comparing that text.
struct Change
{
    QString option;
    QString argument;
    QString second; // --touch's file
};

struct WatchRequest
{
    QString package;
    QString graphPath;
    QStringList libraries;
    std::vector<Change> changes;
};

// The parser accepts exactly these as changes. apply() sends whatever its comparisons do not match
// to chooseTile(), so a new option here needs its own branch there as well.
const QStringList& changeOptions()
{
    static const QStringList options{QStringLiteral("--uv-tile"), QStringLiteral("--physical-size"),
                                     QStringLiteral("--parent-size"), QStringLiteral("--tweak"),
                                     QStringLiteral("--set"), QStringLiteral("--touch"),
                                     QStringLiteral("--choose-tile")};
    return options;
}

// The request, or the usage error.
std::optional<WatchRequest> parseRequest(const QStringList& arguments, QString& error)
{
    WatchRequest request;
    // Index 0 is the program and 1 the word "watch", so the request starts at 2.
    for (qsizetype index = 2; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // Takes the next argument and moves index past it, so the loop does not see it again. With
        // nothing left it returns false and leaves index alone; a trailing "--graph" then falls
        // through to the "unexpected argument" branch.
        const auto value = [&](QString& out) {
            if (index + 1 >= arguments.size())
                return false;
            out = arguments.at(++index);
            return true;
        };
        QString text;
        if (argument == QStringLiteral("--graph") && value(text)) {
            request.graphPath = text;
        } else if (argument == QStringLiteral("--qlm-library") && value(text)) {
            request.libraries.append(text);
        } else if (changeOptions().contains(argument)) {
            Change change{argument, {}, {}};
            if (!value(change.argument) || (argument == QStringLiteral("--touch") && !value(change.second))) {
                error = QStringLiteral("%1 takes %2").arg(argument, argument == QStringLiteral("--touch") ? "two values" : "a value");
                return std::nullopt;
            }
            // Appended in command-line order, which is the order of application; a repeated option
            // makes a further change and does not replace the first.
            request.changes.push_back(change);
        } else if (!argument.startsWith(QStringLiteral("--")) && request.package.isEmpty()) {
            request.package = argument;
        } else {
            error = QStringLiteral("unexpected argument: %1").arg(argument);
            return std::nullopt;
        }
    }
    // A request without changes passes: the graph is opened, no change line is printed and the
    // result is 0.
    if (request.package.isEmpty() || request.graphPath.isEmpty()) {
        error = QStringLiteral("usage: vornik-graph watch PACKAGE --graph PATH [--qlm-library FOLDER]... CHANGE...");
        return std::nullopt;
    }
    return request;
}

// The object at a path of the graph's package ("folder/name"), null when none.
Data::BaseObject* objectAt(const Graph& graph, const QString& path)
{
    // Paths are resolved in the package that holds the watched graph, so a graph outside a package
    // finds nothing. Callers cast the result dynamically, which turns an object of another type
    // into null too.
    const auto* package = Data::findAncestor<QLMData::Content::Package>(&graph);
    return package ? PkgUrl::resolve(package, PkgUrl::prefix() + path).get() : nullptr;
}

// Records the node controllers of one graph that are invalidated, each once.
class InvalidationLog
{
public:
    // Connects to the nodes that exist now; a node added later is not followed. The slots capture
    // this, so the log has to stay at its address while they are connected.
    explicit InvalidationLog(CompGraphController& controller)
        : controller(controller)
    {
        for (NodeController* node : controller.getNodeControllers()) {
            auto* base = static_cast<BaseNodeController*>(node);
            connections.emplace_back(base->invalidatedSignal.connect(
                [this, base](const InvalidationContext&) { invalidated.insert(base); }));
        }
    }

    // The uids in the graph's node order, "-" for none; starts the next record.
    std::string take()
    {
        // Walks the controller's list and not the set, because the set is ordered by pointer and
        // its order could differ from run to run.
        std::string line;
        for (NodeController* node : controller.getNodeControllers())
            if (invalidated.count(node))
                line.append(line.empty() ? "" : " ").append(std::to_string(node->getUid()));
        invalidated.clear();
        return line.empty() ? "-" : line;
    }

private:
    CompGraphController& controller;
    std::set<const NodeController*> invalidated;
    // Declared last and so destroyed first: the slots are disconnected before the set they write
    // to goes away.
    std::vector<boost::signals2::scoped_connection> connections;
};

// The text as a value of the type; for a type that admits several ("colour or float4"),
// of the widest one that reads it.
ValueVariant parseValue(const QString& text, unsigned int type)
{
    // The whole type is tried first, then its single bits from the highest down until one reads
    // the text. For a type of 0x110 that means 0x110, 0x100, 0x10. A type of one bit is not tried
    // twice, and an empty result means that nothing read the text.
    ValueVariant value = stringToVariant(text, static_cast<int>(type));
    for (unsigned int bit = 1u << 31; bit && isEmpty(value); bit >>= 1)
        if ((type & bit) && type != bit)
            value = stringToVariant(text, static_cast<int>(bit));
    return value;
}

// Lets the deferred deletions and queued signals of a change run.
void settle()
{
    // Deferred deletions are sent by name because processEvents() called outside a running event
    // loop can leave them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Reads the resource as a render would and holds the resolver while the new bytes are
// copied over its file; events run until the file watcher told the change (or 5 s).
QString touchResource(const Graph& graph, const CompGraphController& controller, const Change& change)
{
    const ResourceListener::ResourceBox resource(dynamic_cast<QLMData::Content::Resource*>(objectAt(graph, change.argument)));
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    if (!listener)
        return QStringLiteral("no resource");
    // The tile the graph has at this point, so an earlier --uv-tile in the same command decides
    // which resolver is held.
    const Core::UVTileCoordinate tile = controller.getUVTile();
    ResolverHandle held;
    // An image is read through its surface, other resources through their bytes. The handle lives
    // to the end of the function, so the resolver is still there when the change is told.
    if (ImageListener* images = ImageListener::sGetListener(ResourceListener::ObjectBox(resource.get()))) {
        held = images->getImageResolver(tile);
        if (auto* image = resolverAs<ImageResolver>(held))
            image->getCachedSurface();
    } else {
        held = listener->getResolver(tile);
        if (auto* bytes = resolverAs<ResourceResolver>(held))
            bytes->getData();
    }
    if (!held || !*held)
        return QStringLiteral("no resolver");
    // Connected before the file is written, so that no notification is missed. The flag is
    // declared before the connection and therefore outlives the slot that refers to it.
    bool told = false;
    const boost::signals2::scoped_connection connection = (*held)->changed.connect([&told] { told = true; });
    QFile source(change.second);
    QFile target(listener->getFilePath());
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(change.second);
    // The source is read whole before the target is truncated: an unreadable source leaves the
    // target as it was, and both may even be the same file.
    const QByteArray bytes = source.readAll();
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(target.fileName());
    // Closing flushes the buffered bytes to disk; the wait below depends on the file really having
    // changed.
    target.close();
    QElapsedTimer timer;
    timer.start();
    // The watcher waits 1000 ms after the last change before it tells it.
    while (!told && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Reached after the notification or after the time limit. Both count as applied, and the log
    // shows whether any node reacted.
    settle();
    return {};
}

// "tiles ... chosen ..." for the graph in one UV set material map of a scene resource.
QString chooseTile(const Graph& graph, const Change& change, std::string& line)
{
    // Splitting at the first and last colon lets the material name hold colons itself: "a/s:m:n:1"
    // gives path "a/s", material "m:n" and UV set 1. With one colon or none, first equals last and
    // the text is refused.
    const qsizetype first = change.argument.indexOf(QLatin1Char(':'));
    const qsizetype last = change.argument.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const std::size_t uvSet = change.argument.mid(last + 1).toUInt(&ok);
    if (first < 0 || first == last || !ok)
        return QStringLiteral("expected <resource path>:<material>:<uv set>");
    auto* scene = dynamic_cast<QLMData::Content::ResourceScene*>(objectAt(graph, change.argument.left(first)));
    if (!scene)
        return QStringLiteral("no scene resource");
    const std::string material = change.argument.mid(first + 1, last - first - 1).toStdString();
    QLMData::Content::UVSetMaterialMap* map = nullptr;
    // There is no break, so of several entries with this material name the last one that has the
    // UV set is used. The size test comes before itemAt() to keep the index in range.
    for (Data::BaseObject* child : scene->sceneMaterialMap) {
        auto* entry = static_cast<QLMData::Content::SceneMaterialMapEntry*>(child);
        if (entry->sceneMaterialName.value() == material && uvSet < entry->uvSetMaterialMapList.size())
            map = entry->uvSetMaterialMapList.itemAt(uvSet);
    }
    if (!map)
        return QStringLiteral("no UV set material map");
    // The path takes a non-const graph, hence the cast.
    const Data::NodeInstancePath path(const_cast<Graph*>(&graph), {}, map);
    std::string tiles;
    for (const Core::UVTileCoordinate& tile : UVTileProvider::getUVTiles(path))
        tiles += (tiles.empty() ? "" : " ") + tile.toString();
    // Filled on success only; a non-empty line makes watchGraph print it instead of the
    // invalidated nodes.
    line = "tiles " + (tiles.empty() ? std::string("-") : tiles) + " chosen "
           + chooseUVTile(path, Core::UVTileCoordinate{0, 0}).toString();
    return {};
}

// Applies one change; a refusal reason when it names nothing.
QString apply(Graph& graph, CompGraphController& controller, const Change& change, std::string& tileLine)
{
    const QString& argument = change.argument;
    if (change.option == QStringLiteral("--uv-tile")) {
        controller.setUVTile(Core::UVTileCoordinate::fromString(argument.toStdString()));
    } else if (change.option == QStringLiteral("--physical-size")) {
        const QStringList parts = argument.split(QLatin1Char(','));
        Data::Vec<float, 3> size{};
        // toFloat() overwrites ok and the loop condition tests it, so the first bad part ends the
        // loop: "1,x,3" stops at index 1 and is refused before any size is set.
        bool ok = parts.size() == 3;
        for (qsizetype i = 0; ok && i < 3; ++i)
            size[i] = parts.at(i).toFloat(&ok);
        if (!ok)
            return QStringLiteral("expected <x>,<y>,<z>");
        controller.getAttributesController()->setPhysicalSize(size);
    } else if (change.option == QStringLiteral("--parent-size")) {
        controller.getOptionsController()->setOption(QStringLiteral("defaultParentSize"), argument);
    } else if (change.option == QStringLiteral("--tweak")) {
        // Split at the first '=', so the value may contain more of them. An equals sign in front,
        // with no identifier, is refused like an unknown input.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        TweakInputController* input =
            equals > 0 ? controller.getInputsController()->getTweakInputByIdentifierString(argument.left(equals).toStdString()) : nullptr;
        if (!input)
            return QStringLiteral("no tweak input");
        const ValueVariant value = parseValue(argument.mid(equals + 1), input->getType());
        if (isEmpty(value) || !input->setDefaultValue(variantToAny(value)))
            return QStringLiteral("value does not fit the input's type");
    } else if (change.option == QStringLiteral("--set")) {
        // Without '=' left() gets -1 and returns the whole text, which does no harm as equals is
        // tested before the parts are used.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QStringList place = argument.left(equals).split(QLatin1Char(':'));
        if (equals < 0 || place.size() != 3)
            return QStringLiteral("expected <graph path>:<node uid>:<parameter>=<value>");
        // This may be another graph of the package than the watched one. The log still lists nodes
        // of the watched graph, which shows how an edit elsewhere reaches it.
        auto* target = dynamic_cast<Graph*>(objectAt(graph, place.at(0)));
        CompGraphController* targetController =
            target ? GraphControllerListener::sGetCompGraphController(CompGraphController::GraphBox(target)) : nullptr;
        auto* node = targetController ? dynamic_cast<CompNodeController*>(targetController->getNodeController(place.at(1).toUInt())) : nullptr;
        ParametersController* parameters = node ? node->getParametersController() : nullptr;
        ParameterController* parameter = parameters ? parameters->getParameterController(place.at(2).toStdString()) : nullptr;
        // A failed step above passes null down the chain, so a missing graph, controller, node or
        // parameter ends in this one refusal.
        if (!parameter)
            return QStringLiteral("no such parameter");
        const ValueVariant value = parseValue(argument.mid(equals + 1), parameter->getType());
        if (isEmpty(value) || !parameter->switchToConstantValue(value))
            return QStringLiteral("value does not fit the parameter's type");
    } else if (change.option == QStringLiteral("--touch")) {
        // touchResource() settles by itself and chooseTile() only reads, so both return without
        // the settle() below.
        return touchResource(graph, controller, change);
    } else {
        return chooseTile(graph, change, tileLine);
    }
    settle();
    return {};
}

} // namespace

namespace VornikGraph {

int watchGraph(const QStringList& arguments, GraphOpener openGraph)
{
    QString error;
    const std::optional<WatchRequest> request = parseRequest(arguments, error);
    if (!request) {
        std::cerr << "vornik-graph: " << error.toStdString() << '\n';
        return 1;
    }
    int result = 1;
    {
        // The services must outlive the graph, its controllers and the log; this block ends them
        // before the function returns.
        const Vornik::Services services;
        Graph* graph = openGraph(request->package, request->graphPath, request->libraries);
        CompGraphController* controller =
            graph ? GraphControllerListener::sGetCompGraphController(CompGraphController::GraphBox(graph)) : nullptr;
        if (controller) {
            InvalidationLog log(*controller);
            // Drops what opening the graph invalidated, so the first change is not charged with
            // it.
            settle();
            log.take();
            int number = 0;
            for (const Change& change : request->changes) {
                const QString shown = change.second.isEmpty() ? change.argument : change.argument + ' ' + change.second;
                std::string tileLine;
                const QString refusal = apply(*graph, *controller, change, tileLine);
                // Taken before the refusal is looked at, so that anything a refused change did
                // invalidate cannot show up under the next one.
                const std::string invalidated = log.take();
                // Refused changes are counted too: if the second of three is refused, the printed
                // numbers are 1 and 3.
                ++number;
                if (!refusal.isEmpty()) {
                    std::cout << "refused " << change.option.toStdString() << ' ' << shown.toStdString()
                              << ": " << refusal.toStdString() << '\n';
                    continue;
                }
                std::cout << "change " << number << ' ' << change.option.toStdString() << ' ' << shown.toStdString() << '\n'
                          << (tileLine.empty() ? "invalidated " + invalidated : tileLine) << '\n';
            }
            result = 0;
        } else if (graph) {
            // A null graph gets no message here because the opener has already printed its failure
            // line.
            std::cerr << "vornik-graph: not a compositing graph: " << request->graphPath.toStdString() << '\n';
        }
        // Runs whether or not a graph was opened, after the log has disconnected and while the
        // services still exist.
        Vornik::Services::unregisterOpenPackages();
    }
    return result;
}

} // namespace VornikGraph
