/*
 * Turns the command line into an ordered list of edits and has one session apply them in turn to
 * an opened package. The session holds what the edits share: the selected graph, the uids of nodes
 * made so far, the undo history and a failure flag. Node edits need a graph selected first, and go
 * to the compositing code here or to the MDL functions depending on its type. An edit returns
 * nothing on success or the reason it was refused. After a refusal later edits still run but a
 * write stops the run, while a failure ends it at once.
 */
#include "GraphEdit.h"

#include "EditHistory.h"
#include "GraphEditMdl.h"
#include "GraphEditResources.h"
#include "PackageOpening.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "core/xml/XmlValueConvertersURL.h"
#include "data/container/FilePathAttributes.h"
#include "data/xml/XmlDataWriter.h"
#include "package/mdl/MDLGraph.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/descriptions/DescType.h"
#include "package/io/PackageUrlAttributes.h"
#include "control/qlm/values/PackageContentUtilities.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/SettingsComponent.h"
#include "control/qlm/values/ValueVariant.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "control/qlm/controllers/parameters/InputsController.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/controllers/parameters/TweakInputController.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <optional>
#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;

namespace VornikGraph {

namespace {

// Answers the conversion preference on for this run; the stored preferences stay as they are.
class SessionSettings : public SettingsComponent
{
public:
    bool isInContextEditionEnabled() const override { return false; }
    bool isInsertConversionNodeEnabled() const override { return true; }
};

// The parsed command line. Opening options are gathered apart from the edits, so they may stand
// anywhere among them; the edits keep their order, which decides their result.
struct EditRequest
{
    QString package;
    QStringList libraries;
    QStringList aliases; // "<alias>://<folder>", as vornik's --qlm-alias
    bool conversions = false;
    std::vector<std::pair<QString, QString>> edits; // option (with "--"), argument
};

// The edits that consume the next argument. An option that takes a value has to be listed here as
// well as handled in apply, or readRequest reports it as unknown.
const QStringList& optionsWithArgument()
{
    static const QStringList options{
        QStringLiteral("--graph"),        QStringLiteral("--add-node"),     QStringLiteral("--link"),
        QStringLiteral("--unlink"),       QStringLiteral("--remove-node"),  QStringLiteral("--move-node"),
        QStringLiteral("--tweak-from"),   QStringLiteral("--constant-from"), QStringLiteral("--new-mdl-graph"),
        QStringLiteral("--relocate"),     QStringLiteral("--set-resource"), QStringLiteral("--write"),
        QStringLiteral("--set-default")};
    return options;
}

// Fills the request and returns the usage error, if there is one. For example "edit P --graph g
// --add-node output --undo" gives the positionals "edit" and "P" and the edits (--graph, g),
// (--add-node, output) and (--undo, empty).
std::optional<QString> readRequest(const QStringList& arguments, EditRequest& request)
{
    QStringList positional;
    // Index 0 is the program name, so the word "edit" is the first positional.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        const bool opening = argument == QLatin1String("--qlm-library") || argument == QLatin1String("--qlm-alias");
        if (opening || optionsWithArgument().contains(argument)) {
            if (index + 1 >= arguments.size())
                return QStringLiteral("%1 takes a value").arg(argument);
            // The value is taken whatever it looks like, even when it starts with "--": "--graph
            // --print" selects a graph named "--print" and prints nothing.
            const QString& value = arguments.at(++index);
            if (argument == QLatin1String("--qlm-library"))
                request.libraries.append(value);
            else if (argument == QLatin1String("--qlm-alias"))
                request.aliases.append(value);
            else
                request.edits.emplace_back(argument, value);
        } else if (argument == QLatin1String("--conversions")) {
            request.conversions = true;
        } else if (argument == QLatin1String("--undo") || argument == QLatin1String("--redo") ||
                   argument == QLatin1String("--print")) {
            // Edits without a value get an empty argument, so that apply handles all edits through
            // one signature.
            request.edits.emplace_back(argument, QString());
        } else if (argument.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option %1").arg(argument);
        } else {
            positional.append(argument);
        }
    }
    // Checked after the loop, since options may come before, between or after the two positionals.
    if (positional.size() != 2 || positional.at(0) != QLatin1String("edit"))
        return QStringLiteral(
            "usage: vornik-graph edit PACKAGE [--qlm-library FOLDER]... [--qlm-alias ALIAS://FOLDER]... "
            "[--conversions] EDIT...");
    request.package = positional.at(1);
    return std::nullopt;
}

// How a value of the type is written on the command line.
QString valueForm(unsigned int type)
{
    namespace Type = Zelk::QLMData::Desc::Type;
    // For a count of 3 this gives "3 numbers separated by commas, no spaces (0.9,0.9,0.9)". The
    // count is filled in by a first arg call and the two texts by a second, which then replaces %2
    // and %3.
    const auto components = [](int count, const char* number, const char* example) {
        return count == 1 ? QStringLiteral("one %1 (%2)").arg(QLatin1String(number), QLatin1String(example))
                          : QStringLiteral("%1 %2s separated by commas, no spaces (%3)")
                                .arg(count)
                                .arg(QLatin1String(number), QLatin1String(example));
    };
    switch (type) {
    case Type::BOOLEAN: return QStringLiteral("0 or 1");
    case Type::INTEGER1: return components(1, "integer", "3");
    case Type::INTEGER2: return components(2, "integer", "3,4");
    case Type::INTEGER3: return components(3, "integer", "3,4,5");
    case Type::INTEGER4: return components(4, "integer", "3,4,5,6");
    case Type::FLOAT1: return components(1, "number", "0.5");
    case Type::FLOAT2: return components(2, "number", "0.5,1");
    case Type::FLOAT3: return components(3, "number", "0.9,0.9,0.9");
    case Type::FLOAT4: return components(4, "number", "0.9,0.9,0.9,1");
    default: return QStringLiteral("a text");
    }
}

// The path of a graph in its package ("folder/graph").
QString pathInPackage(const BaseObject& graph)
{
    QString url = PkgUrl::fromObject(&graph);
    if (url.startsWith(PkgUrl::prefix()))
        url.remove(0, PkgUrl::prefix().size());
    // Cuts off the query part. Without a '?' indexOf gives -1, and left(-1) returns the whole
    // text, so a URL without a query passes unchanged.
    return url.left(url.indexOf(QLatin1Char('?')));
}

// Applies the edits of one run to one package, which it refers to but does not own. Handlers
// return std::nullopt on success and a reason otherwise; one that sets failed must return a reason
// too, because runEdit then prints it without checking that it is there.
class EditSession
{
public:
    EditSession(Package& package, const QString& file)
        : package(package)
        , file(file)
    {
    }

    // The reason when the edit is refused; a fatal failure sets failed.
    std::optional<QString> apply(const QString& option, const QString& argument);
    bool hasFailed() const { return failed; }
    EditHistory& getHistory() { return history; }

private:
    std::optional<QString> selectGraph(const QString& path);
    std::optional<QString> addNode(const QString& kind);
    std::optional<QString> link(const QString& argument);
    std::optional<QString> unlink(const QString& argument);
    std::optional<QString> removeNode(const QString& argument);
    std::optional<QString> moveNode(const QString& argument);
    std::optional<QString> tweakFrom(const QString& argument);
    std::optional<QString> setDefault(const QString& argument);
    std::optional<QString> write(const QString& target);
    void print() const;
    void printCompGraph(const CompGraphController& graph) const;

    std::optional<QString> readUid(const QString& text, unsigned int& uid) const;
    std::optional<QString> compNode(const QString& text, CompNodeController*& node) const;
    void created(unsigned int uid);
    CompGraphController* compGraph() const;

    Package& package;
    QString file;
    // Null until --graph or --new-mdl-graph succeeds in finding or making a graph; a refused edit
    // on nodes leaves the selection as it is.
    DataPointerBox<BaseObject> selected;
    // In order of creation over the whole run, whichever graph was selected. Entries are never
    // removed, so the numbers of earlier nodes stay the same after an undo or a removal.
    std::vector<unsigned int> createdUids;
    // runEdit calls begin and end on it around each edit other than --undo and --redo.
    EditHistory history;
    bool failed = false;
};

// Null both when nothing is selected and when the selection is an MDL graph; apply relies on this
// to tell the two kinds of graph apart. The controller is looked up on each call, so it follows
// the current selection.
CompGraphController* EditSession::compGraph() const
{
    auto* graph = dynamic_cast<Graph*>(selected.get());
    return graph ? GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(graph)) : nullptr;
}

// Each node an edit makes has to be reported through here, conversion nodes included: the order of
// the "created" lines is what the "@<n>" references count.
void EditSession::created(unsigned int uid)
{
    createdUids.push_back(uid);
    std::cout << "created " << uid << '\n';
}

// Accepts a plain uid or "@<n>", the n-th node created in this run, counted from 1. After "created
// 12" and "created 15", "@2" reads createdUids[1] and gives 15, while "@0" and "@3" are refused.
std::optional<QString> EditSession::readUid(const QString& text, unsigned int& uid) const
{
    bool ok = false;
    if (text.startsWith(QLatin1Char('@'))) {
        const qsizetype index = text.mid(1).toLongLong(&ok);
        // The range is checked on the signed value before the cast to an unsigned index, so a zero
        // or negative number cannot wrap round to a huge one.
        if (!ok || index < 1 || index > static_cast<qsizetype>(createdUids.size()))
            return QStringLiteral("no node created as %1").arg(text);
        uid = createdUids[static_cast<std::size_t>(index - 1)];
        return std::nullopt;
    }
    uid = text.toUInt(&ok);
    return ok ? std::nullopt : std::optional<QString>(QStringLiteral("not a node uid: %1").arg(text));
}

// Common first step of the node edits: finds the node in the selected graph, from either form of
// uid. On success node is not null, so callers use it without a further check.
std::optional<QString> EditSession::compNode(const QString& text, CompNodeController*& node) const
{
    CompGraphController* graph = compGraph();
    if (!graph)
        return QStringLiteral("no compositing graph selected");
    unsigned int uid = 0;
    if (auto error = readUid(text, uid))
        return error;
    node = dynamic_cast<CompNodeController*>(graph->getNodeController(uid));
    return node ? std::nullopt : std::optional<QString>(QStringLiteral("no node %1").arg(uid));
}

// The order of the tests matters. Replay, printing, selecting, writing, resource edits and making
// an MDL graph come first because they need no selected graph; the edits after them do.
std::optional<QString> EditSession::apply(const QString& option, const QString& argument)
{
    if (option == QLatin1String("--undo"))
        return history.undo() ? std::nullopt : std::optional<QString>(QStringLiteral("nothing to undo"));
    if (option == QLatin1String("--redo"))
        return history.redo() ? std::nullopt : std::optional<QString>(QStringLiteral("nothing to redo"));
    if (option == QLatin1String("--print")) {
        print();
        return std::nullopt;
    }
    if (option == QLatin1String("--graph"))
        return selectGraph(argument);
    if (option == QLatin1String("--write"))
        return write(argument);
    // A relocation's relative path is read from the package's folder, as the package's own are.
    if (option == QLatin1String("--relocate") && argument.contains(QLatin1Char('='))) {
        // Only the first '=' separates, so the path itself may contain others. With the package in
        // /work/pkg, "old=../img/b.png" becomes "old=/work/img/b.png"; an absolute path keeps its
        // place. An empty path is passed on empty, because resolving it would turn it into the
        // package's folder.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString path = argument.mid(equals + 1);
        return editResource(
            package, option,
            argument.left(equals + 1) +
                (path.isEmpty() ? path : QDir::cleanPath(QFileInfo(file).dir().absoluteFilePath(path))));
    }
    if (option == QLatin1String("--relocate") || option == QLatin1String("--set-resource"))
        return editResource(package, option, argument);
    if (option == QLatin1String("--new-mdl-graph")) {
        DataPointerBox<BaseObject> graph;
        std::vector<unsigned int> made;
        std::optional<QString> error = newMdlGraph(package, argument, graph, made);
        for (unsigned int uid : made)
            created(uid);
        // A graph can come back together with an error, when it was made but has no root node. It
        // is selected even then, so later edits act on it although this one counts as refused.
        if (graph)
            selected = graph;
        return error;
    }
    if (!selected)
        return QStringLiteral("no graph selected");
    // Something is selected but it is no compositing graph, so it goes to the MDL code. Past this
    // block compGraph() is not null, which addNode and setDefault rely on without testing it.
    if (!compGraph()) {
        std::vector<unsigned int> made;
        std::optional<QString> result = applyMdlEdit(*selected, package, option, argument, createdUids, made);
        // The MDL code only reads createdUids during the call and lists its new nodes in made.
        // They are recorded before the result is returned, so nodes made by a refused edit get
        // their numbers as well.
        for (unsigned int uid : made)
            created(uid);
        return result;
    }
    if (option == QLatin1String("--add-node"))
        return addNode(argument);
    if (option == QLatin1String("--link"))
        return link(argument);
    if (option == QLatin1String("--unlink"))
        return unlink(argument);
    if (option == QLatin1String("--remove-node"))
        return removeNode(argument);
    if (option == QLatin1String("--move-node"))
        return moveNode(argument);
    if (option == QLatin1String("--tweak-from"))
        return tweakFrom(argument);
    if (option == QLatin1String("--set-default"))
        return setDefault(argument);
    return QStringLiteral("not an edit of a compositing graph");
}

std::optional<QString> EditSession::selectGraph(const QString& path)
{
    const DataPointerBox<BaseObject> found = PkgUrl::resolve(&package, PkgUrl::prefix() + path);
    if (!dynamic_cast<Graph*>(found.get()) && !dynamic_cast<Dyx::MDLData::Content::MDLGraph*>(found.get())) {
        // A wrong path ends the run instead of being a mere refusal: the previous selection is
        // still in place, and the following edits would otherwise change that graph.
        failed = true;
        return QStringLiteral("no compositing or MDL graph at %1 in %2").arg(path, file);
    }
    selected = found;
    return std::nullopt;
}

// The form of the argument picks the node: "input:<flags>", "output", a package URL for an
// instance of another graph, and any other text as a filter identifier.
std::optional<QString> EditSession::addNode(const QString& kind)
{
    CompGraphController* graph = compGraph();
    CompNodeController* node = nullptr;
    if (kind.startsWith(QLatin1String("input:"))) {
        bool ok = false;
        // Base 0 reads the number as C does: "input:16" and "input:0x10" give the same flags,
        // while a leading 0 means octal, so "input:010" gives 8. Zero is refused along with text
        // that is no number.
        const unsigned int type = kind.mid(6).toUInt(&ok, 0);
        if (!ok || type == 0)
            return QStringLiteral("not input type flags: %1").arg(kind.mid(6));
        node = graph->addInputNode(QString(), type, {});
    } else if (kind == QLatin1String("output")) {
        node = graph->addOutputNode(QString(), Zelk::QLMData::Desc::Type::COLOR, {});
    } else if (kind.startsWith(PkgUrl::prefix())) {
        auto* instanced = dynamic_cast<Graph*>(PkgUrl::resolve(&package, kind).get());
        if (!instanced)
            return QStringLiteral("no compositing graph at %1").arg(kind);
        // Asks the graph to be instanced whether it already references the selected one. If it
        // does, the new node would close a loop between the two, so this has to be known before
        // the node is added.
        if (GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(instanced))->referencesGraph(graph))
            return QStringLiteral("the instance would make a cycle");
        node = graph->addInstanceNode(DataPointerBox<Graph>(instanced));
    } else {
        const auto description = DataDescAccessor::instance()->getFilters().getFilterByIdentifier(kind.toStdString());
        if (!description)
            return QStringLiteral("unknown filter %1").arg(kind);
        node = graph->addNode(description->typeId, QString());
    }
    if (!node)
        return QStringLiteral("no node was made");
    created(node->getUid());
    return std::nullopt;
}

// Links an output of the first node to a named input of the second. Without a fourth part the
// source's first output is taken, so an output uid is needed just to reach another one.
std::optional<QString> EditSession::link(const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4)
        return QStringLiteral("expected <src>,<dst>,<input>[,<output uid>]");
    CompNodeController* source = nullptr;
    CompNodeController* target = nullptr;
    if (auto error = compNode(parts[0], source))
        return error;
    if (auto error = compNode(parts[1], target))
        return error;
    InputConnectorController* input = target->getInputConnectorByIdentifier(parts[2].toStdString());
    if (!input)
        return QStringLiteral("no input %1 on node %2").arg(parts[2]).arg(target->getUid());
    OutputConnectorController* output = nullptr;
    if (parts.size() == 4) {
        unsigned int outputUid = 0;
        if (auto error = readUid(parts[3], outputUid))
            return error;
        output = source->getOutputConnector(outputUid);
    } else if (!source->getOutputConnectors().isEmpty()) {
        output = source->getOutputConnectors().front();
    }
    if (!output)
        return QStringLiteral("no such output on node %1").arg(source->getUid());
    const CompGraphController::LinkResult result = compGraph()->createLink(output, input);
    // Reported before the link result is looked at. The conversion node takes the next "@<n>"
    // number: if two nodes were created before, it becomes "@3" and the next added node "@4".
    if (result.conversion)
        created(result.conversion->getUid());
    return result.linked ? std::nullopt : std::optional<QString>(result.reason);
}

std::optional<QString> EditSession::unlink(const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char(','));
    if (parts.size() != 2)
        return QStringLiteral("expected <dst>,<input>");
    CompNodeController* target = nullptr;
    if (auto error = compNode(parts[0], target))
        return error;
    InputConnectorController* input = target->getInputConnectorByIdentifier(parts[1].toStdString());
    if (!input)
        return QStringLiteral("no input %1 on node %2").arg(parts[1]).arg(target->getUid());
    return input->disconnect() ? std::nullopt : std::optional<QString>(QStringLiteral("the input is not linked"));
}

// Splitting gives at least one part even for an empty argument, so parts[0] can be read; the empty
// text is then refused as a uid.
std::optional<QString> EditSession::removeNode(const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char(','));
    if (parts.size() > 2 || (parts.size() == 2 && parts[1] != QLatin1String("reconnect")))
        return QStringLiteral("expected <uid>[,reconnect]");
    CompNodeController* node = nullptr;
    if (auto error = compNode(parts[0], node))
        return error;
    // A second part can only be "reconnect" at this point, so the count alone serves as the flag.
    compGraph()->removeNode(node, parts.size() == 2);
    return std::nullopt;
}

std::optional<QString> EditSession::moveNode(const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char(','));
    if (parts.size() != 3)
        return QStringLiteral("expected <uid>,<x>,<y>");
    CompNodeController* node = nullptr;
    if (auto error = compNode(parts[0], node))
        return error;
    bool okX = false;
    bool okY = false;
    const QPointF position(parts[1].toDouble(&okX), parts[2].toDouble(&okY));
    // Both coordinates are checked before the node is touched, so a bad y does not leave it moved
    // in x alone. The numbers are read with a decimal point whatever the system's locale.
    if (!okX || !okY)
        return QStringLiteral("not a position: %1,%2").arg(parts[1], parts[2]);
    node->setPosition(position);
    return std::nullopt;
}

// Exposes a node's parameter as a graph parameter. When the third part is left out, an empty
// identifier is passed to the controller.
std::optional<QString> EditSession::tweakFrom(const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char(','));
    if (parts.size() != 2 && parts.size() != 3)
        return QStringLiteral("expected <uid>,<parameter>[,<identifier>]");
    CompNodeController* node = nullptr;
    if (auto error = compNode(parts[0], node))
        return error;
    ParametersController* parameters = node->getParametersController();
    ParameterController* parameter = parameters ? parameters->getParameterController(parts[1].toStdString()) : nullptr;
    if (!parameter)
        return QStringLiteral("no parameter %1 on node %2").arg(parts[1]).arg(node->getUid());
    const std::string identifier = parts.size() == 3 ? parts[2].toStdString() : std::string();
    if (!compGraph()->addTweakInputFromParameter(*parameter, identifier, true, 0))
        return QStringLiteral("a graph parameter has that identifier");
    return std::nullopt;
}

// The first '=' splits the argument, so a text value may contain further ones. The identifier must
// belong to an existing graph parameter; none is made here.
std::optional<QString> EditSession::setDefault(const QString& argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    if (equals < 0)
        return QStringLiteral("expected <identifier>=<value>");
    const std::string identifier = argument.left(equals).toStdString();
    const InputsController* inputs = compGraph()->getInputsController();
    TweakInputController* input = inputs ? inputs->getTweakInputByIdentifierString(identifier) : nullptr;
    if (!input)
        return QStringLiteral("no graph parameter %1").arg(argument.left(equals));
    const unsigned int type = input->getType();
    // The text is read according to the parameter's own type, so the same text can fit one
    // parameter and be refused for another. The refusal names the type and shows the expected form
    // through valueForm.
    const ValueVariant value = stringToVariant(argument.mid(equals + 1), int(type));
    if (isEmpty(value))
        return QStringLiteral("'%1' is not a value of the parameter's type %2, which takes %3")
            .arg(argument.mid(equals + 1), Zelk::QLMData::Desc::Type::typeName(type), valueForm(type));
    input->setDefaultValue(variantToAny(value));
    return std::nullopt;
}

std::optional<QString> EditSession::write(const QString& target)
{
    // The package read stays as it was: an edit is kept in another file, so the input is
    // there to compare with or to go back to.
    std::error_code unknown;
    // Compares the files themselves and not the spelling of their paths, so a symbolic or hard
    // link to the package is caught too. When the target does not exist yet the call returns
    // false, which is the usual case of a new file, and the error code is deliberately not read.
    if (std::filesystem::equivalent(QFile::encodeName(target).toStdString(), QFile::encodeName(file).toStdString(),
                                    unknown))
        return QStringLiteral("%1 is the package being edited, which is never written: write the edit to another file")
            .arg(target);
    // The reader holds the package's file paths absolute; they are written relative to the
    // written file, as a package gives them, so that it moves with its files, and kept absolute
    // for the edits that follow.
    Zelk::Data::FilePathAttributes paths;
    Zelk::Data::collectFilePathAttributes(&package, paths);
    // Filled in the order of paths, so held[i] is the absolute value of paths[i]. The restoring
    // loop below depends on the two lists staying in step.
    std::vector<std::string> held;
    for (const auto* path : paths)
        held.push_back(path->value());
    const Zelk::Core::XmlValueConverterURLAbsoluteToRelative toRelative(QFileInfo(target).absoluteFilePath());
    Zelk::QLMDataControl::convertUrlAttributes(paths, &toRelative);
    // The document is built in memory while the package's paths are relative. That allows them to
    // be restored before any file is touched, and on every way out of the function.
    QByteArray bytes;
    bool written = false;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Zelk::Data::XmlDataWriter writer(&buffer);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(1);
        written = writer.writeDocument(&package);
    }
    // Runs before the result is tested, so that a failed write leaves the paths absolute as well.
    // The values are put back without history: restoring them is no edit that --undo should find.
    for (std::size_t i = 0; i < paths.size(); ++i)
        paths[i]->setValueWithoutHistory(held[i]);
    if (!written) {
        failed = true;
        return QStringLiteral("cannot write the package");
    }
    // Whole or not at all: the file appears only once every byte is written.
    QSaveFile out(target);
    // The tests run from left to right, so commit is reached only after all the bytes were
    // accepted. Otherwise the temporary file is dropped with out, and a file already at the target
    // keeps its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        failed = true;
        return QStringLiteral("cannot write %1").arg(target);
    }
    return std::nullopt;
}

// Prints the graphs of the whole package, whichever is selected, and changes neither the selection
// nor the created list.
void EditSession::print() const
{
    visitPackageContent(&package, [this](const BaseObject* object) {
        if (const auto* graph = dynamic_cast<const Graph*>(object)) {
            std::cout << "graph " << pathInPackage(*graph).toStdString() << " comp\n";
            // The controller lookup takes a pointer to a mutable graph while the visitor hands out
            // const objects; the graph is only read through it.
            auto* mutableGraph = const_cast<Graph*>(graph);
            if (const CompGraphController* controller =
                    GraphControllerListener::sGetCompGraphController(DataPointerBox<Graph>(mutableGraph)))
                printCompGraph(*controller);
        } else if (const auto* mdl = dynamic_cast<const Dyx::MDLData::Content::MDLGraph*>(object)) {
            std::cout << "graph " << pathInPackage(*mdl).toStdString() << " mdl\n";
            printMdlGraph(*mdl);
        }
        return true;
    });
}

// "node <uid> <kind>", then "  in <identifier>[ <- <source uid>]" per input connector.
void EditSession::printCompGraph(const CompGraphController& graph) const
{
    for (NodeController* controller : graph.getNodeControllers()) {
        const DataPointerBox<Node> data = controller->getData();
        auto* node = dynamic_cast<CompNode*>(data.get());
        if (!node)
            continue;
        // Stays empty for an implementation that matches none of the cases, and the line then ends
        // after the uid.
        std::string kind;
        BaseObject* implementation = node->compImplementation.value();
        if (auto* filter = dynamic_cast<CompFilter*>(implementation))
            kind = filter->filter.value();
        else if (dynamic_cast<CompInputBridge*>(implementation))
            kind = "input";
        else if (dynamic_cast<CompOutputBridge*>(implementation))
            kind = "output";
        else if (auto* instance = dynamic_cast<CompInstance*>(implementation))
            kind = "instance " + instance->path.value();
        std::cout << "node " << controller->getUid() << ' ' << kind << '\n';
        // A linked input of node 12 fed by node 7 prints as "  in <identifier> <- 7"; an input
        // without a link prints its identifier alone.
        for (const InputConnectorController* input : controller->getInputConnectors()) {
            std::cout << "  in " << input->getIdentifier();
            for (const ConnectorController* linked : input->getConnectedConnectors())
                std::cout << " <- " << linked->getOwner()->getUid();
            std::cout << '\n';
        }
    }
}

// Opens the package, applies the edits in order and returns the exit code: 0 only if none was
// refused.
int runEdit(const EditRequest& request)
{
    const QString file = QFileInfo(request.package).absoluteFilePath();
    Package* package = openPackage(request.package, request.libraries, request.aliases);
    if (!package)
        return 1;
    // Has to come before the first edit, since links made earlier would not find the session's
    // settings or the MDL conversions in place.
    if (request.conversions) {
        Zelk::Core::ComponentsTable::instance()->add(new SessionSettings);
        registerMdlConversions();
    }
    EditSession session(*package, file);
    // A refused edit is printed and the others go on, but the run fails, and a package is not
    // written without an edit it was asked for.
    bool refused = false;
    for (const auto& [option, argument] : request.edits) {
        // Undo and redo stay outside begin and end because they replay what the history holds and
        // are not new entries in it.
        const bool replay = option == QLatin1String("--undo") || option == QLatin1String("--redo");
        // A refused --undo or --redo blocks writing too. With the edits A, B, C and --write, where
        // B is refused, C is still applied and then the run ends here with no file written.
        if (refused && option == QLatin1String("--write"))
            return toolFail(QStringLiteral("%1 is not written: an edit before was refused").arg(argument));
        if (!replay)
            session.getHistory().begin();
        const std::optional<QString> reason = session.apply(option, argument);
        if (!replay)
            session.getHistory().end();
        if (session.hasFailed())
            return toolFail(*reason);
        if (reason) {
            std::cout << "refused " << option.toStdString() << (argument.isEmpty() ? "" : " ") << argument.toStdString()
                      << ": " << reason->toStdString() << '\n';
            refused = true;
        }
        // Removed node controllers are deleted once the dispatch that removed them is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return refused ? 1 : 0;
}

} // namespace

// The command line is read in full before the services are started, so a usage error is reported
// without opening anything.
int editCommand(const QStringList& arguments)
{
    EditRequest request;
    if (const std::optional<QString> error = readRequest(arguments, request))
        return toolFail(*error);
    // The MDL runtime the build puts in bin/plugins/mdl; the tools live in bin/tools.
    return runWithServices([&request] { return runEdit(request); },
                           QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("../plugins/mdl/libmdl_sdk.so"))
                               .toStdString());
}

} // namespace VornikGraph
