/*
 * Builds help records (title, help, identifier, description, label) for elements of the data tree.
 * describeElement picks a builder by the element's dynamic type, while describeQLMGraphUrl starts
 * from a URL and looks the graph up among the loaded packages. The builders draw on the element's
 * controller, on the descriptor tables of DataDescAccessor or on the element's own attributes, and
 * pass fixed and descriptor texts through translation. A missing controller or descriptor leads to
 * an empty or partly filled record, so callers must expect blank fields.
 */
#include "control/qlm/ElementDescriptions.h"

#include "core/components/ComponentsTable.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/FuncGraph.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompInstanceNodeController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/nodes/ConnectorControllers.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/qlm/controllers/nodes/NodeControllerLookup.h"
#include "control/qlm/controllers/elements/PackageController.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/UVSetMaterialMapController.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Zelk::QLMData {

namespace {

// The context string is part of the translation key: a text looked up under another context would
// not find its entry and would come back untranslated.
QString filtersText(const std::string& text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", text.c_str());
}

QString filtersText(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Filters", text);
}

QString functionsText(const std::string& text)
{
    return QCoreApplication::translate("Zelk::QLMData::Desc::Functions", text.c_str());
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The last segment of a resource URL, its query left out.
QString resourceName(const std::string& path)
{
    const QString text = fromUtf8(path);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype query = text.lastIndexOf(QLatin1Char('?'));
    // Without a slash lastIndexOf gives -1, so the name begins at 0. A question mark counts only
    // after the last slash. For "x/wood?uid=5" the slash is at 1 and the query at 6, so the four
    // characters from 2 on, "wood", are returned.
    const qsizetype begin = slash + 1;
    const qsizetype end = query >= begin ? query : text.size();
    return text.mid(begin, end - begin);
}

// Only title and help are translated; identifier, description and label are user data and are
// taken as they are. The first three arguments are all QString, so a swapped order would compile
// unnoticed.
ElementHelp bridgeHelp(const QString& identifier, const QString& description, const QString& label, const char* title,
                       const char* help)
{
    ElementHelp record;
    record.title = filtersText(title);
    record.help = filtersText(help);
    record.identifier = identifier;
    record.description = description;
    record.label = label;
    return record;
}

// Works for element types that have an identifier and an attributes member with description and
// label, as graph inputs and graph outputs do.
template <class Element>
ElementHelp graphEntryHelp(const Element* element, const char* title, const char* help)
{
    return bridgeHelp(fromUtf8(element->identifier.value()), fromUtf8(element->attributes.description.value()),
                      fromUtf8(element->attributes.label.value()), title, help);
}

ElementHelp filterNodeHelp(const Content::CompNode& node, const Content::CompFilter& filter)
{
    ElementHelp record;
    const std::shared_ptr<Desc::Filter> description =
        QLMDataControl::DataDescAccessor::instance()->getFilters().getFilterByIdentifier(filter.filter.value());
    // An identifier that the descriptor table does not know gives an empty record, without even a
    // title.
    if (!description)
        return record;
    record.title = filtersText(description->label);
    record.help = filtersText(description->helpText);
    // Only the bitmap filter gets an identifier: the name of the resource it reads. The parameter
    // is looked for first, so a bitmap node without it keeps the identifier empty.
    if (filter.filter.value() == "bitmap")
        for (const Data::BaseObject* child : filter.parameters)
            if (static_cast<const Content::Parameter*>(child)->name.value() == "bitmapresourcepath") {
                // The path is asked of the node and not read from the parameter found. When there
                // is none, the title and help set above still stand.
                if (const std::optional<std::string> path = QLMDataControl::ResourceListener::sGetResourcePath(
                        QLMDataControl::ResourceListener::NodeBox(const_cast<Content::CompNode*>(&node))))
                    record.identifier = resourceName(*path);
                // The search ends at the first parameter of that name, whether or not a path was
                // obtained.
                break;
            }
    return record;
}

ElementHelp instanceNodeHelp(const QLMDataControl::CompInstanceNodeController& controller)
{
    ElementHelp record;
    const Data::DataPointerBox<Content::Graph> graph = controller.getReferencedGraph();
    // A graph that has left the data tree can still be held by the controller, so the pointer
    // alone is not enough; such a graph is described as a ghost.
    if (graph && graph->isInDataTree()) {
        record.title = filtersText("Instance");
        record.help = filtersText("The <b>Instance</b> filter contains a reference to another graph");
        record.label = fromUtf8(graph->attributes.label.value());
    } else {
        record.title = filtersText("Ghost Instance");
        record.help = filtersText("Represents a graph which cannot be located in any of the loaded Packages");
    }
    // This also runs for a ghost, so identifier and description can be filled from the
    // controller's descriptor while the label stays empty.
    if (const std::shared_ptr<const Desc::Filter> description = controller.getFilterDesc()) {
        record.identifier = filtersText(description->label);
        record.description = filtersText(description->helpText);
    }
    return record;
}

ElementHelp inputNodeHelp(const QLMDataControl::CompInputNodeController& controller)
{
    const Data::DataPointerBox<Content::ParamInput> input = controller.getInput();
    // A node can outlive the graph input it stands for. The fixed ghost text is returned before
    // the input's attributes are read.
    if (!input)
        return bridgeHelp({}, {}, {}, "Ghost Input", "This input node has lost its data");
    // Both cases take identifier, description and label from the input; only the title and help
    // text differ.
    if (controller.isGraphPrimaryInput())
        return graphEntryHelp(input.get(), "Primary Input",
                              "The<b> Primary Input</b> node represents a color or grayscale entry for the graph. It "
                              "represents the primary input entry if the current graph is used as a sub-graph");
    return graphEntryHelp(input.get(), "Input", "The <b>Input</b> node represents a color or grayscale entry for the graph");
}

ElementHelp outputNodeHelp(const QLMDataControl::CompOutputNodeController& controller)
{
    const Data::DataPointerBox<Content::GraphOutput> output = controller.getOutput();
    if (!output)
        return bridgeHelp({}, {}, {}, "Ghost Output", "This output node has lost its data");
    return graphEntryHelp(output.get(), "Output",
                          "The <b>Output</b> node represents a color or grayscale output for the graph");
}

} // namespace

ElementHelp getCompNodeHelp(const HelpBox<Content::CompNode>& node)
{
    auto* controller = dynamic_cast<QLMDataControl::CompNodeController*>(QLMDataControl::nodeControllerOf(node));
    // Leaving here on a missing controller, or one of another kind, comes before the node is
    // dereferenced below.
    if (!controller)
        return {};
    Data::BaseObject* implementation = node->compImplementation.value();
    // A filter is recognised by the node's stored implementation, the other three kinds by the
    // controller's type. A null implementation simply fails the cast and falls through to the
    // controller tests; a node that matches none of them gets an empty record.
    if (auto* filter = dynamic_cast<Content::CompFilter*>(implementation))
        return filterNodeHelp(*node, *filter);
    if (auto* instance = dynamic_cast<const QLMDataControl::CompInstanceNodeController*>(controller))
        return instanceNodeHelp(*instance);
    if (auto* input = dynamic_cast<const QLMDataControl::CompInputNodeController*>(controller))
        return inputNodeHelp(*input);
    if (auto* output = dynamic_cast<const QLMDataControl::CompOutputNodeController*>(controller))
        return outputNodeHelp(*output);
    return {};
}

ElementHelp getCompOutputHelp(const HelpBox<Content::CompOutput>& output)
{
    if (!output)
        return {};
    // The connector belongs to the controller of the node that encloses the output and is found
    // there by the output's uid.
    HelpBox<Content::CompNode> node(Data::findAncestor<Content::CompNode>(output.get()));
    const QLMDataControl::NodeController* controller = QLMDataControl::nodeControllerOf(node);
    const QLMDataControl::OutputConnectorController* connector =
        controller ? controller->getOutputConnector(output->uid.value()) : nullptr;
    // With no connector for this uid, or no controller, the help of the whole node stands in for
    // that of the output.
    if (!connector)
        return getCompNodeHelp(node);
    ElementHelp record;
    // A connector offers one name and one text, so title and identifier share the first, and help
    // and description share the second.
    record.title = record.identifier = fromUtf8(connector->getIdentifier());
    record.help = record.description = connector->getDescription();
    record.label = connector->getLabel();
    return record;
}

ElementHelp getFuncNodeHelp(const HelpBox<Content::FuncNode>& node)
{
    ElementHelp record;
    auto* controller = dynamic_cast<QLMDataControl::FuncNodeController*>(QLMDataControl::nodeControllerOf(node));
    if (!controller)
        return record;
    const std::shared_ptr<Desc::Function> description =
        QLMDataControl::DataDescAccessor::instance()->getFunctions().getFunctionByIdentifier(node->function.value());
    if (!description)
        return record;
    const QString label = functionsText(description->label);
    // The label may carry a category path, of which the last part is kept: "Math/Add" has its
    // slash at 4, so "Add" from 5 on remains. Without a slash the index is -1 and the whole label
    // is used.
    record.title = label.mid(label.lastIndexOf(QLatin1Char('/')) + 1);
    record.help = functionsText(description->helpText);
    // Title and help describe the node's own function kind. For a function instance the called
    // function fills identifier and description, which stay empty if its descriptor is not
    // available.
    if (description->typeId == Desc::FUNCTION_INSTANCE)
        if (const std::shared_ptr<Desc::Function> called = controller->getFunctionDesc()) {
            record.identifier = filtersText(called->label);
            record.description = filtersText(called->helpText);
        }
    return record;
}

ElementHelp getFxMapNodeHelp(const HelpBox<Content::FxMapNode>& node)
{
    const QLMDataControl::NodeController* controller = QLMDataControl::nodeControllerOf(node);
    return controller ? ElementHelp(controller->getIdentifier(), controller->getDescription()) : ElementHelp();
}

ElementHelp getParameterHelp(const HelpBox<Content::Parameter>& parameter)
{
    ElementHelp record;
    if (!parameter)
        return record;
    const std::string& name = parameter->name.value();
    const Desc::DescParameter* description = nullptr;
    QString owner;
    // The nearest known owner decides where the descriptor comes from. FxMapData is tried before
    // CompNode, so a parameter lying under both is described by the parameter set of its FX map
    // type.
    if (const auto* data = Data::findAncestor<Content::FxMapData>(parameter.get())) {
        const std::shared_ptr<Desc::Filter> fxMap = QLMDataControl::DataDescAccessor::instance()->getFilters().getFilter(Desc::FXMAPS);
        const std::shared_ptr<Desc::ParametersSet> set = fxMap ? fxMap->getParametersSet(data->type.value()) : nullptr;
        description = set ? set->find(name) : nullptr;
        owner = set ? filtersText(set->label()) : QString();
    } else if (auto* node = Data::findAncestor<Content::CompNode>(parameter.get())) {
        const auto* controller = dynamic_cast<const QLMDataControl::CompNodeController*>(
            QLMDataControl::nodeControllerOf(HelpBox<Content::CompNode>(node)));
        if (!controller)
            return record;
        // The controller is asked rather than the filter descriptor, which may be null here; in
        // that case the owner reads "input".
        description = controller->getParameterDesc(name);
        const std::shared_ptr<const Desc::Filter> filter = controller->getFilterDesc();
        owner = filter ? filtersText(filter->label) : filtersText("input");
    } else {
        // A parameter under neither kind of owner is treated as one of the graph itself and looked
        // up in the base parameters.
        const std::shared_ptr<Desc::ParametersSet>& base = QLMDataControl::DataDescAccessor::instance()->getBaseParameters();
        description = base ? base->find(name) : nullptr;
        owner = QCoreApplication::translate("Zelk::QLMData::Desc::Packages", "Graph");
    }
    // An owner alone is not enough: without a descriptor the record stays empty.
    if (!description)
        return record;
    record.title = filtersText(description->label);
    // The owner follows the label in brackets with no space between, as in "Intensity[Blur]".
    if (!owner.isEmpty())
        record.title += QLatin1Char('[') + owner + QLatin1Char(']');
    record.help = filtersText(description->helpText);
    return record;
}

ElementHelp getUVSetMaterialMapEntryHelp(const HelpBox<Content::UVSetMaterialMapEntry>& entry)
{
    // The controller is a temporary made just for this call, so the entry's description is built
    // anew each time.
    return QLMDataControl::UVSetMaterialMapEntryController(entry).getDescription();
}

} // namespace Zelk::QLMData

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;
using QLMData::ElementHelp;

ElementHelp describeQLMGraphUrl(const std::string& url)
{
    if (url.empty())
        return {};
    const auto manager = Core::ComponentsTable::get<PackagesListManager>();
    // Both the package lookup and the URL resolution below start from the root, so without a live
    // one the record is empty.
    if (!manager || !manager->getRootBox() || !manager->getRootBox()->isInDataTree())
        return {};
    const QString text = QString::fromStdString(url);
    QString packageText;
    // The package name stays empty when the URL names no dependency, or when that package is not
    // loaded or has no controller. The rest of the description is still built.
    if (const unsigned int id = PkgUrl::dependencyUid(text))
        if (const PackageController::PackageBox package = manager->getPackageById(static_cast<int>(id));
            package && package->isInDataTree())
            if (const QSharedPointer<PackageController> controller = PackageListener::getController(package))
                packageText = QFileInfo(controller->getFileName()).fileName();
    QString path = text;
    PkgUrl::removeDependency(path);
    // The fixed-length start of the URL is cut off, then the last segment, which is the graph's
    // own name. If "a/b/g" is left, the path becomes "/a/b"; if only "g" is left, there is no
    // slash and the path becomes "/".
    path = path.mid(7);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    path = slash >= 0 ? path.left(slash) : QString();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    ElementHelp record;
    const PkgUrl::ObjectBox resolved = PkgUrl::resolve(manager->getRootBox().get(), text);
    // An unresolved URL leaves the other fields empty, but the package and path text below is set
    // all the same.
    if (auto* graph = dynamic_cast<Graph*>(resolved.get()); graph && graph->isInDataTree())
        record = QLMData::getGraphHelp(graph);
    // This replaces the help text that the graph's own record brought along; its other fields are
    // kept.
    record.help = QStringLiteral("<p><b>Package:</b> ") + packageText + QStringLiteral("<br><b>Path:</b> ") + path
        + QStringLiteral("</p>");
    return record;
}

ElementHelp describeElement(const Data::DataPointerBox<Data::BaseObject>& element)
{
    // A null element fails each cast below and reaches the general call at the end.
    Data::BaseObject* object = element.get();
    if (auto* node = dynamic_cast<CompNode*>(object))
        return QLMData::getCompNodeHelp(node);
    if (auto* output = dynamic_cast<CompOutput*>(object))
        return QLMData::getCompOutputHelp(output);
    if (auto* package = dynamic_cast<Package*>(object)) {
        // A package without a controller has no known file, so an empty file name is passed on.
        const QSharedPointer<PackageController> controller = PackageListener::getController(package);
        return QLMData::getPackageHelp(package, controller ? QFileInfo(controller->getFileName()).fileName() : QString());
    }
    if (auto* node = dynamic_cast<FxMapNode*>(object))
        return QLMData::getFxMapNodeHelp(node);
    if (auto* node = dynamic_cast<FuncNode*>(object))
        return QLMData::getFuncNodeHelp(node);
    // A value inside a function is described as that function. Otherwise its nearest enclosing
    // parameter is used, and when there is none getParameterHelp answers the null with an empty
    // record.
    if (auto* value = dynamic_cast<ParamValue*>(object)) {
        if (auto* function = Data::findAncestor<Function>(value))
            return QLMData::getFunctionHelp(function);
        return QLMData::getParameterHelp(Data::findAncestor<Parameter>(value));
    }
    if (auto* entry = dynamic_cast<UVSetMaterialMapEntry*>(object))
        return QLMData::getUVSetMaterialMapEntryHelp(entry);
    // Graphs, resources, functions, folders, the packages list, scene material map entries
    // and GUI objects describe themselves.
    return QLMData::getElementHelp(element);
}

} // namespace Zelk::QLMDataControl
