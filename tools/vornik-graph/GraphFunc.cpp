/*
 * Selects one function graph or FX-map graph inside a package, applies the edits of the command
 * line to it through its controller and prints the result. funcCommand parses the arguments into a
 * FuncRequest and runs runFunc within the services; runFunc opens the package, narrows the object
 * at the path to a graph with selectGraph and gets the matching controller. The edits then run in
 * the order given against that one controller and a shared EditHistory, so an undo can take back
 * an edit made earlier in the same run. The printed state is the one after the last edit, with
 * refused edits reported on the way.
 */
#include "GraphFunc.h"

#include "EditHistory.h"
#include "PackageOpening.h"

#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/values/ValueVariant.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/qlm/controllers/functions/FxMapDataController.h"
#include "control/qlm/controllers/functions/FxMapGraphController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "package/io/description/ValueFromText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

#include <iostream>
#include <optional>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::DataPointerBox;

namespace VornikGraph {

namespace {

struct FuncRequest
{
    QString package;
    QString graph;
    // Optional rather than 0 for none, so that --node 0 stays a request for uid 0.
    std::optional<unsigned int> node;
    QString param;
    QStringList libraries;
    // Edits in the order given: option name and argument.
    std::vector<std::pair<QString, QString>> edits;
    QStringList variables;
};

QString typeHex(unsigned int value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

// The command line, or an error text.
std::optional<QString> readFuncRequest(const QStringList& arguments, FuncRequest& request)
{
    // Each of these takes the next argument as its value, even one that begins with two dashes;
    // --undo and --redo take none and are handled before this list is consulted.
    static const QStringList valued = {"--graph", "--node", "--param", "--qlm-library", "--link", "--unlink",
                                       "--set-output", "--remove", "--set-data", "--variable"};
    QStringList positional;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument == QLatin1String("--undo") || argument == QLatin1String("--redo")) {
            request.edits.emplace_back(argument.mid(2), QString());
            continue;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            positional.append(argument);
            continue;
        }
        if (!valued.contains(argument))
            return QStringLiteral("unknown option: %1").arg(argument);
        if (++index >= arguments.size())
            return QStringLiteral("%1 needs a value").arg(argument);
        const QString& value = arguments.at(index);
        if (argument == QLatin1String("--graph")) {
            request.graph = value;
        } else if (argument == QLatin1String("--node")) {
            bool ok = false;
            request.node = value.toUInt(&ok);
            if (!ok)
                return QStringLiteral("--node takes a node uid: %1").arg(value);
        } else if (argument == QLatin1String("--param")) {
            request.param = value;
        } else if (argument == QLatin1String("--qlm-library")) {
            request.libraries.append(value);
        } else if (argument == QLatin1String("--variable")) {
            request.variables.append(value);
        } else {
            // The dashes are cut off, so --link 12:15:a is kept as link and 12:15:a, the form that
            // applyEdit compares with. The edit's own syntax is not checked until it is applied.
            request.edits.emplace_back(argument.mid(2), value);
        }
    }
    // The scan began at index 1, so the command name func is itself the first positional argument
    // and the package the second; a third one is refused.
    if (positional.size() != 2 || positional.at(0) != QLatin1String("func") || request.graph.isEmpty())
        return QStringLiteral("usage: vornik-graph func PACKAGE --graph PATH [--node UID] [--param IDENTIFIER] "
                              "[--qlm-library FOLDER]... [EDIT]... [--variable NAME]...");
    request.package = positional.at(1);
    return std::nullopt;
}

// The object at the path of the package, after loading it with its dependencies; null after
// the loader's lines.
BaseObject* openPackageObject(const FuncRequest& request, QString& file)
{
    // Set before the package is opened, because the message below and the one in runFunc both need
    // the full path.
    file = QFileInfo(request.package).absoluteFilePath();
    Package* package = openPackage(request.package, request.libraries);
    if (!package)
        return nullptr;
    BaseObject* found = PkgUrl::resolve(package, PkgUrl::prefix() + request.graph).get();
    if (!found)
        toolFail(QStringLiteral("no function graph at %1 in %2").arg(request.graph, file));
    return found;
}

// Looks for the first parameter of that name and gives its value as a function graph. The
// static_cast relies on a ParameterList holding nothing but Parameter objects.
BaseObject* functionGraphOf(const ParameterList& parameters, const QString& name)
{
    for (BaseObject* child : parameters)
        if (auto* parameter = static_cast<Parameter*>(child); parameter->name.value() == name.toStdString())
            return parameter->paramValue.valueAs<FuncGraph>();
    return nullptr;
}

// The function or FX-map graph the selection names, or null.
BaseObject* selectGraph(BaseObject* object, const FuncRequest& request)
{
    // A function has a single graph of its own, so naming a node or a parameter along with it
    // selects nothing instead of being ignored.
    if (auto* function = dynamic_cast<Function*>(object))
        return request.node || !request.param.isEmpty() ? nullptr : function->paramValue.valueAs<FuncGraph>();
    auto* graph = dynamic_cast<Graph*>(object);
    if (!graph)
        return nullptr;
    // Without a node the parameter is looked up among the graph's own base parameters, and without
    // either there is no way to tell which graph is meant.
    if (!request.node)
        return request.param.isEmpty() ? nullptr : functionGraphOf(graph->baseParameters, request.param);
    CompNode* node = nullptr;
    for (BaseObject* child : graph->compNodes)
        if (static_cast<CompNode*>(child)->uid.value() == *request.node)
            node = static_cast<CompNode*>(child);
    // Nodes whose implementation is not a CompFilter end here with null, as does a uid that no
    // node has.
    auto* filter = node ? dynamic_cast<CompFilter*>(node->compImplementation.value()) : nullptr;
    if (!filter)
        return nullptr;
    // An explicit --param wins over the defaults below, which pick the function parameter of a
    // valueprocessor, the perpixel parameter of a pixelprocessor and the first parameter graph of
    // any other filter.
    if (!request.param.isEmpty())
        return functionGraphOf(filter->parameters, request.param);
    const std::string& kind = filter->filter.value();
    if (kind == "valueprocessor")
        return functionGraphOf(filter->parameters, QStringLiteral("function"));
    if (kind == "pixelprocessor")
        return functionGraphOf(filter->parameters, QStringLiteral("perpixel"));
    return filter->paramsGraphs.empty() ? nullptr : filter->paramsGraphs.itemAt(0);
}

bool readUid(const QString& text, unsigned int& uid)
{
    bool ok = false;
    uid = text.toUInt(&ok);
    return ok;
}

// Applies one edit; the reason when it is refused.
std::optional<QString> applyEdit(GraphController& graph, const QString& option, const QString& argument, EditHistory& history)
{
    // runFunc passes one of two controller kinds, so one of these pointers is set and the other
    // null; the set-output branch, which uses fxMap without a test, depends on that.
    auto* functions = dynamic_cast<FuncGraphController*>(&graph);
    auto* fxMap = dynamic_cast<FxMapGraphController*>(&graph);
    // Turns uid text into a node of this graph; node is set when no reason comes back. Text that
    // is no number and a number without a node get different reasons.
    const auto nodeOf = [&graph](const QString& text, BaseNodeController*& node) -> std::optional<QString> {
        unsigned int uid = 0;
        if (!readUid(text, uid))
            return QStringLiteral("not a node uid");
        node = dynamic_cast<BaseNodeController*>(graph.getNodeController(uid));
        return node ? std::nullopt : std::optional<QString>(QStringLiteral("no node %1").arg(text));
    };
    if (option == QLatin1String("undo"))
        return history.undo() ? std::nullopt : std::optional<QString>(QStringLiteral("nothing to undo"));
    if (option == QLatin1String("redo"))
        return history.redo() ? std::nullopt : std::optional<QString>(QStringLiteral("nothing to redo"));
    if (option == QLatin1String("link")) {
        // 12:15:a links the first output of node 12 to input a of node 15. Both ends are looked up
        // before anything changes, and the tests for an existing link, a cycle and matching types
        // come before connect, so that these refusals have their own reasons.
        const QStringList parts = argument.split(QLatin1Char(':'));
        if (parts.size() != 3)
            return QStringLiteral("expected <src uid>:<dst uid>:<input>");
        BaseNodeController* source = nullptr;
        BaseNodeController* target = nullptr;
        if (auto error = nodeOf(parts[0], source))
            return error;
        if (auto error = nodeOf(parts[1], target))
            return error;
        InputConnectorController* input = target->getInputConnectorByIdentifier(parts[2].toStdString());
        if (!input)
            return QStringLiteral("no input %1").arg(parts[2]);
        OutputConnectorController* output = source->getOutputConnector(0);
        if (!output)
            return QStringLiteral("node %1 has no output").arg(parts[0]);
        if (!source->canLinkTo(target, input->getIdentifier(), output->getOutputUid()))
            return QStringLiteral("the link exists or closes a cycle");
        if (!source->areConnectorsCompatible(output, input))
            return QStringLiteral("types do not meet");
        return input->connect(output) ? std::nullopt : std::optional<QString>(QStringLiteral("not linked"));
    }
    if (option == QLatin1String("unlink")) {
        const QStringList parts = argument.split(QLatin1Char(':'));
        if (parts.size() != 2)
            return QStringLiteral("expected <dst uid>:<input>");
        BaseNodeController* target = nullptr;
        if (auto error = nodeOf(parts[0], target))
            return error;
        InputConnectorController* input = target->getInputConnectorByIdentifier(parts[1].toStdString());
        if (!input)
            return QStringLiteral("no input %1").arg(parts[1]);
        return input->disconnect() ? std::nullopt : std::optional<QString>(QStringLiteral("not linked"));
    }
    if (option == QLatin1String("set-output")) {
        BaseNodeController* node = nullptr;
        // 0 stands for no output: the lookup is skipped, node stays null and the casts below pass
        // the null on to setOutputNode or setRootNode. If the graph already has no output, null
        // equals null and the edit is refused as already done.
        if (argument != QLatin1String("0"))
            if (auto error = nodeOf(argument, node))
                return error;
        if (functions) {
            const auto* output = dynamic_cast<const FuncNodeController*>(node);
            if (output == functions->getOutputNodeController())
                return QStringLiteral("already the output");
            if (output && !output->isOutputTypeAccepted(true))
                return QStringLiteral("output type not accepted");
            functions->setOutputNode(output);
        } else {
            const auto* root = dynamic_cast<const FxMapNodeController*>(node);
            if (root == fxMap->getRootNodeController())
                return QStringLiteral("already the root");
            fxMap->setRootNode(root);
        }
        return std::nullopt;
    }
    if (option == QLatin1String("remove")) {
        const QStringList parts = argument.split(QLatin1Char(':'));
        // 7 alone removes node 7, and 7:bridge also passes true as the second argument of
        // removeNode; any other suffix is refused before the lookup.
        if (parts.size() > 2 || (parts.size() == 2 && parts[1] != QLatin1String("bridge")))
            return QStringLiteral("expected <uid>[:bridge]");
        BaseNodeController* node = nullptr;
        if (auto error = nodeOf(parts[0], node))
            return error;
        graph.removeNode(node, parts.size() == 2);
        return std::nullopt;
    }
    if (option == QLatin1String("set-data")) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // The first equals sign ends the uid, so the value text may hold others: 7=a=b gives node
        // 7 and a=b. An FX-map graph is refused by the same test, since functions is null for it.
        if (equals < 0 || !functions)
            return QStringLiteral("expected <uid>=<value text> in a function graph");
        BaseNodeController* node = nullptr;
        if (auto error = nodeOf(argument.left(equals), node))
            return error;
        // Only function graphs get this far, which is what the static_cast rests on.
        auto* function = static_cast<FuncNodeController*>(node);
        const auto description = function->getFunctionDesc();
        // The description supplies the type by which the text is read, so without one no value can
        // be built.
        if (!function->getFuncDataModifier() || !description)
            return QStringLiteral("node has no function data");
        boost::any value;
        if (!valueFromString(argument.mid(equals + 1), description->valueType, QLatin1Char(','), value))
            return QStringLiteral("not a value of type %1").arg(typeHex(description->valueType));
        return function->setFuncDataValue(value) ? std::nullopt : std::optional<QString>(QStringLiteral("unchanged"));
    }
    return QStringLiteral("unknown edit");
}

void printFunctionGraph(const FuncGraphController& graph, const QStringList& variables)
{
    const FuncNodeController* output = graph.getOutputNodeController();
    std::cout << "function " << graph.getLabel().toStdString() << " accepted " << typeHex(graph.getAcceptedOutputTypes()).toStdString()
              << " output " << (output ? output->getUid() : 0) << '\n';
    // Walks the stored nodes, so the lines follow the graph's own order, and asks for the
    // controller of each; a node without one is left out.
    for (BaseObject* child : graph.getGraph()->paramNodes) {
        auto* node = dynamic_cast<FuncNodeController*>(
            graph.getNodeControllerForData(DataPointerBox<FuncNode>(static_cast<FuncNode*>(child))));
        if (!node)
            continue;
        std::cout << "node " << node->getUid() << ' ' << node->getFuncNode()->function.value() << " type "
                  << typeHex(node->getResolvedOutputType()).toStdString();
        if (node->isInstance())
            std::cout << (node->isGhost() ? std::string(" ghost") : " instance " + node->getInstanceUrl());
        if (node->getFuncDataModifier())
            std::cout << " data " << variantToString(anyToVariant(node->getFuncDataValue())).toStdString();
        std::cout << '\n';
        for (const InputConnectorController* input : node->getInputConnectors()) {
            std::cout << "  in " << input->getIdentifier() << ' '
                      << typeHex(static_cast<unsigned int>(node->getInputConnectorType(input->getIdentifier()).typeFlags)).toStdString();
            // An unlinked input still gets its line with the type, just without the arrow.
            if (const OutputConnectorController* source = input->getConnectedOutput())
                std::cout << " <- " << source->getOwner()->getUid();
            std::cout << '\n';
        }
    }
    for (const QString& variable : variables) {
        QStringList readers;
        for (const FuncNodeController* node : graph.getNodesUsingVariable(variable.toStdString()))
            readers.append(QString::number(node->getUid()));
        // A dash fills the place of an empty node list, so the line keeps the same number of
        // fields.
        std::cout << "variable " << variable.toStdString() << " used " << graph.isVariableUsed(variable.toStdString())
                  << " nodes " << (readers.isEmpty() ? std::string("-") : readers.join(QLatin1Char(',')).toStdString()) << '\n';
    }
}

void printFxMapGraph(const FxMapGraphController& graph)
{
    const FxMapNodeController* root = graph.getRootNodeController();
    std::cout << "fxmap root " << (root ? root->getUid() : 0) << '\n';
    // The data lines come ahead of the nodes, whose own lines then refer to data by uid.
    for (const FxMapDataController* data : graph.getFxMapDataControllers())
        std::cout << "data " << data->getUid() << ' ' << data->getType() << '\n';
    for (BaseObject* child : graph.getGraph()->paramsGraphNodes) {
        auto* content = static_cast<FxMapNode*>(child);
        const auto* node = dynamic_cast<const FxMapNodeController*>(graph.getNodeController(content->uid.value()));
        if (!node)
            continue;
        std::cout << "node " << node->getUid() << ' ' << content->type.value() << " data " << node->getDataUid() << '\n';
        // Unlike the function listing, this one leaves unlinked inputs out.
        for (const InputConnectorController* input : node->getInputConnectors())
            if (const OutputConnectorController* source = input->getConnectedOutput())
                std::cout << "  in " << input->getIdentifier() << " <- " << source->getOwner()->getUid() << '\n';
    }
}

int runFunc(const FuncRequest& request)
{
    QString file;
    BaseObject* object = openPackageObject(request, file);
    if (!object)
        return 1;
    // The selection may be null; dynamic_cast gives null for a null pointer, so an empty selection
    // and an object of another kind both reach the one message below.
    BaseObject* selected = selectGraph(object, request);
    GraphController* graph = nullptr;
    if (dynamic_cast<FuncGraph*>(selected))
        graph = GraphControllerListener::sGetFuncGraphController(DataPointerBox<BaseObject>(selected));
    else if (dynamic_cast<FxMapGraph*>(selected))
        graph = GraphControllerListener::sGetFxMapGraphController(DataPointerBox<BaseObject>(selected));
    if (!graph) {
        QString what = request.graph;
        if (request.node)
            what += QStringLiteral(" node %1").arg(*request.node);
        if (!request.param.isEmpty())
            what += QStringLiteral(" parameter %1").arg(request.param);
        return toolFail(QStringLiteral("no function graph at %1 in %2").arg(what, file));
    }
    EditHistory history;
    for (const auto& [option, argument] : request.edits) {
        // begin runs before every entry, undo and redo included, while end follows the others,
        // refused edits among them. A refusal goes to standard output and does not stop the loop:
        // the later edits still run and the result stays 0.
        history.begin();
        if (const std::optional<QString> reason = applyEdit(*graph, option, argument, history))
            std::cout << "refused --" << option.toStdString() << (argument.isEmpty() ? "" : " ") << argument.toStdString()
                      << ": " << reason->toStdString() << '\n';
        if (option != QLatin1String("undo") && option != QLatin1String("redo"))
            history.end();
        // Removed node controllers are deleted once the dispatch that removed them is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Two kinds were possible above, so what is not a function graph controller must be an FX-map
    // one.
    if (auto* functions = dynamic_cast<FuncGraphController*>(graph))
        printFunctionGraph(*functions, request.variables);
    else
        printFxMapGraph(*static_cast<FxMapGraphController*>(graph));
    return 0;
}

} // namespace

// A command line that cannot be read is refused before runWithServices is called.
int funcCommand(const QStringList& arguments)
{
    FuncRequest request;
    if (const std::optional<QString> error = readFuncRequest(arguments, request))
        return toolFail(*error);
    return runWithServices([&request] { return runFunc(request); });
}

} // namespace VornikGraph
