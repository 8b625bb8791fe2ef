/*
 * Turns an object into the query items of its URL and finds the object again from such items.
 * queryItemsOf writes a type item plus the uids, names or indexes that place the object below its
 * graph, function or scene. resolve goes the other way: Resolver reads the type first, picks the
 * matching search and follows the remaining items down from the root. Both directions share the
 * key constants and the type texts, so a change to one side has to be made on the other as well.
 */
#include "package/content/components/ObjectUrl.h"

#include "package/content/ContentLookups.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

namespace Zelk::QLMDataControl::ObjectUrl {

using namespace QLMData::Content;
using Data::BaseObject;
using Data::findAncestor;

namespace {

// The value under typeKey selects the search; the other keys hold the steps of the path. The texts
// are part of the URLs, so a changed spelling leaves URLs written earlier unreadable.
const QString typeKey = QStringLiteral("typeParam");
const QString compNodeKey = QStringLiteral("compNodeUidParam");
const QString compOutputKey = QStringLiteral("compOutputUidParam");
const QString graphOutputKey = QStringLiteral("graphOutputUidParam");
const QString fxMapDataKey = QStringLiteral("paramGraphDataUidParam");
const QString parameterKey = QStringLiteral("parameterNameParam");
const QString nodeKey = QStringLiteral("nodeUidParam");
const QString funcNodeKey = QStringLiteral("funcNodeUidParam");
const QString guiObjectKey = QStringLiteral("GuiObjectUidParam");
const QString uvSetIndexKey = QStringLiteral("UVSetMaterialMapIndexParam");
const QString sceneMaterialKey = QStringLiteral("SceneMaterialMapNameType");

QString number(unsigned int value)
{
    return QString::number(value);
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The node uid, and the FX-map data uid when there is one, of what lies inside a node.
void addNodeContext(QueryItems& items, const BaseObject* object)
{
    // Data uid 7 inside node 12 gives compNodeUidParam 12 and paramGraphDataUidParam 7. The node
    // item is written whenever the data item is, with 0 if there is no node, because the reader
    // looks at the node key before the data key.
    const auto* node = findAncestor<CompNode>(object);
    if (const auto* data = findAncestor<FxMapData>(object)) {
        items.append({compNodeKey, node ? number(node->uid.value()) : number(0)});
        items.append({fxMapDataKey, number(data->uid.value())});
    } else if (node) {
        items.append({compNodeKey, number(node->uid.value())});
    }
}

// A node in a parameter's function and a node in a function's own body get different types, as
// they are searched from different roots. Node 4 of parameter "opacity" in compositing node 12
// gives DynamicParamNodeType, opacity, 4 and 12. The parameter is tested first; a node with
// neither ancestor gives no items.
QueryItems funcNodeItems(const FuncNode& node)
{
    QueryItems items;
    if (const auto* parameter = findAncestor<Parameter>(&node)) {
        // A parameter counts only inside FX-map data, a compositing node or a graph, the places
        // searchDynamicParamNode can look in.
        if (!findAncestor<FxMapData>(&node) && !findAncestor<CompNode>(&node) && !findAncestor<Graph>(&node))
            return items;
        items.append({typeKey, QStringLiteral("DynamicParamNodeType")});
        items.append({parameterKey, text(parameter->name.value())});
        items.append({nodeKey, number(node.uid.value())});
        // Adds nothing for a graph's base parameter; the reader takes the missing node key as the
        // sign to search baseParameters.
        addNodeContext(items, &node);
    } else if (findAncestor<Function>(&node)) {
        items.append({typeKey, QStringLiteral("FuncNodeType")});
        items.append({funcNodeKey, number(node.uid.value())});
    }
    return items;
}

// One type covers GUI objects of graphs, functions, FX-map graphs and parameters. The optional
// name, node and data items tell searchGuiObject which of those lists to use.
QueryItems guiObjectItems(const GUIObject& object)
{
    QueryItems items{{typeKey, QStringLiteral("GUIObjectType")}, {guiObjectKey, number(object.uid.value())}};
    if (const auto* parameter = findAncestor<Parameter>(&object))
        items.append({parameterKey, text(parameter->name.value())});
    addNodeContext(items, &object);
    return items;
}

QueryItems uvSetMapItems(const UVSetMaterialMap& map)
{
    QueryItems items{{typeKey, QStringLiteral("UVSetMaterialMapType")}};
    const auto* entry = findAncestor<SceneMaterialMapEntry>(map.parent());
    if (!entry)
        return items;
    // Written as a position, not a uid: the third map of the entry gives 2. Such a URL designates
    // another map once an earlier one is removed or the list is reordered.
    items.append({uvSetIndexKey, QString::number(entry->uvSetMaterialMapList.indexOf(&map))});
    items.append({sceneMaterialKey, text(entry->sceneMaterialName.value())});
    return items;
}

} // namespace

QueryItems queryItemsOf(const BaseObject* object, bool& handled)
{
    // Stays true for each early return below; only the test at the end can clear it.
    handled = true;
    if (const auto* node = dynamic_cast<const CompNode*>(object))
        return {{typeKey, QStringLiteral("CompNodeType")}, {compNodeKey, number(node->uid.value())}};
    if (const auto* output = dynamic_cast<const CompOutput*>(object)) {
        // An output outside a node still gets a node item, with uid 0, so the type has the same
        // three items in either case.
        const auto* node = findAncestor<CompNode>(output);
        return {{typeKey, QStringLiteral("CompOutputType")},
                {compOutputKey, number(output->uid.value())},
                {compNodeKey, number(node ? node->uid.value() : 0)}};
    }
    if (const auto* output = dynamic_cast<const GraphOutput*>(object))
        return {{typeKey, QStringLiteral("GraphOutputType")}, {graphOutputKey, number(output->uid.value())}};
    if (const auto* node = dynamic_cast<const FuncNode*>(object))
        return funcNodeItems(*node);
    if (const auto* node = dynamic_cast<const FxMapNode*>(object)) {
        const auto* compNode = findAncestor<CompNode>(node);
        return {{typeKey, QStringLiteral("ParamNodeType")},
                {compNodeKey, number(compNode ? compNode->uid.value() : 0)},
                {nodeKey, number(node->uid.value())}};
    }
    if (const auto* guiObject = dynamic_cast<const GUIObject*>(object))
        return guiObjectItems(*guiObject);
    if (const auto* map = dynamic_cast<const UVSetMaterialMap*>(object))
        return uvSetMapItems(*map);
    // These objects are known but need no items. The empty result looks the same as that for an
    // unknown object, and handled is what tells them apart.
    if (dynamic_cast<const Package*>(object) || dynamic_cast<const Group*>(object) ||
        dynamic_cast<const Resource*>(object) || dynamic_cast<const Graph*>(object) ||
        dynamic_cast<const Function*>(object))
        return {};
    // A content list is also known without items; anything else, null included, is reported as not
    // handled.
    handled = dynamic_cast<const QLMData::Content::Content*>(object) != nullptr;
    return {};
}

namespace {

// A search result: the object found, or whether the missing step makes the whole
// answer null rather than the root.
struct Found
{
    BaseObject* object = nullptr;
    bool refused = false;
};

Found refused()
{
    return {nullptr, true};
}

// Runs one search for one call of resolve. It owns neither the root nor the reader and keeps no
// state between steps, so each step reads the items it needs again through the reader.
class Resolver
{
public:
    Resolver(BaseObject* root, const QueryReader& readItem) : m_root(root), m_readItem(readItem) {}

    // A search has three outcomes: an object, which is returned; a refusal, which gives null; or
    // neither, which falls back to the root. A CompNodeType item with a uid the graph does not
    // have therefore yields the graph itself.
    BaseObject* resolve()
    {
        const Found found = search(item(typeKey));
        if (found.object)
            return found.object;
        if (found.refused)
            return nullptr;
        // Only a graph or a function can stand in for a missing target. With a scene, package or
        // folder as root, the same outcome gives null.
        return dynamic_cast<Graph*>(m_root) || dynamic_cast<Function*>(m_root) ? m_root : nullptr;
    }

private:
    // Tells a missing item from one that reads as 0, which uidItem's result alone cannot.
    bool has(const QString& key) const
    {
        QString value;
        return m_readItem(key, value);
    }

    QString item(const QString& key) const
    {
        QString value;
        m_readItem(key, value);
        return value;
    }

    // Missing or malformed items read as 0.
    unsigned int uidItem(const QString& key, bool* wellFormed = nullptr) const
    {
        // "12" reads as 12, while an empty text, "abc" and "-1" all read as 0 with ok false.
        // wellFormed lets a caller keep these apart from a real "0".
        bool ok = false;
        const unsigned int value = item(key).toUInt(&ok);
        if (wellFormed)
            *wellFormed = ok;
        return ok ? value : 0;
    }

    // Accepts null so that the result of parameterNamed can be passed straight in. A parameter
    // whose value is not a function graph also gives null.
    static FuncGraph* functionGraphOf(const Parameter* parameter)
    {
        return parameter ? parameter->paramValue.valueAs<FuncGraph>() : nullptr;
    }

    // Looks at the first FX-map graph of a filter and ignores later ones. The emptiness test has
    // to come before itemAt.
    static FxMapGraph* firstFxMapGraph(const CompNode& node)
    {
        const auto* filter = node.compImplementation.valueAs<CompFilter>();
        return filter && !filter->paramsGraphs.empty() ? filter->paramsGraphs.itemAt(0) : nullptr;
    }

    // The parameters of a filter or an instance, else of an input bridge; null for others.
    static const ContainerList<Parameter>* implementationParameters(const CompNode& node)
    {
        if (const auto* filter = node.compImplementation.valueAs<CompFilter>())
            return &filter->parameters;
        if (const auto* instance = node.compImplementation.valueAs<CompInstance>())
            return &instance->parameters;
        if (const auto* bridge = node.compImplementation.valueAs<CompInputBridge>())
            return &bridge->parameters;
        return nullptr;
    }

    // The first parameter with exactly this name wins, case included. The unchecked cast relies on
    // the list's item type.
    static Parameter* parameterNamed(const ContainerList<Parameter>& list, const QString& name)
    {
        for (BaseObject* item : list) {
            auto* parameter = static_cast<Parameter*>(item);
            if (parameter->name.value() == name.toStdString())
                return parameter;
        }
        return nullptr;
    }

    template <class T>
    static Found foundIn(const ContainerList<T>& list, unsigned int uid)
    {
        // A uid that is not in the list gives a null object without refusal, so resolve falls back
        // to the root.
        return {QLMData::findByUid(list, uid), false};
    }

    // The types tested before the graph check work with other roots: functions for FuncNodeType
    // and GUIObjectType, scenes for UVSetMaterialMapType. Moving that check up would make them
    // unreachable for such roots. An unknown or empty type is not refused, so a graph or function
    // then resolves to itself.
    Found search(const QString& type) const
    {
        auto* graph = dynamic_cast<Graph*>(m_root);
        if (type == QLatin1String("FuncNodeType")) {
            const auto* function = dynamic_cast<Function*>(m_root);
            const auto* body = function ? function->paramValue.valueAs<FuncGraph>() : nullptr;
            return body ? foundIn(body->paramNodes, uidItem(funcNodeKey)) : Found{};
        }
        if (type == QLatin1String("UVSetMaterialMapType"))
            return searchUvSetMap();
        if (type == QLatin1String("GUIObjectType"))
            return searchGuiObject(graph);
        if (!graph)
            return {};
        if (type == QLatin1String("CompNodeType"))
            return foundIn(graph->compNodes, uidItem(compNodeKey));
        if (type == QLatin1String("CompOutputType")) {
            const auto* node = QLMData::findByUid(graph->compNodes, uidItem(compNodeKey));
            // A missing node is not refused here, unlike for ParamNodeType below, so the answer is
            // the graph.
            return node ? foundIn(node->compOutputs, uidItem(compOutputKey)) : Found{};
        }
        if (type == QLatin1String("GraphOutputType"))
            return foundIn(graph->graphOutputs, uidItem(graphOutputKey));
        if (type == QLatin1String("DynamicParamNodeType"))
            return searchDynamicParamNode(*graph);
        if (type == QLatin1String("ParamNodeType")) {
            const auto* node = QLMData::findByUid(graph->compNodes, uidItem(compNodeKey));
            if (!node)
                return refused();
            // Once the node exists, a missing FX-map graph or an unknown node uid leads back to
            // the root graph.
            const auto* fxMapGraph = firstFxMapGraph(*node);
            return fxMapGraph ? foundIn(fxMapGraph->paramsGraphNodes, uidItem(nodeKey)) : Found{};
        }
        return {};
    }

    // Finds the parameter first and then the node in its function graph. Items opacity, 4 and 12
    // lead to compositing node 12, its parameter "opacity" and node 4 of that parameter's
    // function. With a data item, the parameter is looked up in that FX-map data instead of in the
    // implementation.
    Found searchDynamicParamNode(Graph& graph) const
    {
        const QString name = item(parameterKey);
        const Parameter* parameter = nullptr;
        // The presence of the key decides, not its value: a node item of 0 still means a search
        // among the nodes, and is refused if none has uid 0.
        if (!has(compNodeKey)) {
            parameter = parameterNamed(graph.baseParameters, name);
        } else {
            const auto* node = QLMData::findByUid(graph.compNodes, uidItem(compNodeKey));
            if (!node)
                return refused();
            if (has(fxMapDataKey)) {
                const auto* fxMapGraph = firstFxMapGraph(*node);
                const auto* data = fxMapGraph ? QLMData::findByUid(fxMapGraph->paramsGraphDatas, uidItem(fxMapDataKey))
                                              : nullptr;
                if (!data)
                    return refused();
                parameter = parameterNamed(data->parameters, name);
            } else {
                const auto* parameters = implementationParameters(*node);
                if (!parameters)
                    return refused();
                parameter = parameterNamed(*parameters, name);
            }
            // Inside a node an unknown parameter is refused. An unknown base parameter of the
            // graph skips this test, ends with a null body and so falls back to the graph.
            if (!parameter)
                return refused();
        }
        const FuncGraph* body = functionGraphOf(parameter);
        return body ? foundIn(body->paramNodes, uidItem(nodeKey)) : Found{};
    }

    // Narrows down the list that holds the GUI object: that of a function's body, of the graph, of
    // an FX-map graph or of a parameter's function graph. The root and the node, name and data
    // items decide which.
    Found searchGuiObject(Graph* graph) const
    {
        bool wellFormed = false;
        const unsigned int uid = uidItem(guiObjectKey, &wellFormed);
        // A missing or malformed uid is not refused, so a graph or function root is returned. A
        // well-formed 0 goes on to the search.
        if (!wellFormed)
            return {};
        if (auto* function = dynamic_cast<Function*>(m_root)) {
            const auto* body = function->paramValue.valueAs<FuncGraph>();
            return body ? foundIn(body->GUIObjects, uid) : Found{};
        }
        if (!graph)
            return {};
        // Here the value decides, unlike in searchDynamicParamNode: a missing node item and one of
        // 0 both mean the graph's own GUI objects.
        const unsigned int nodeUid = uidItem(compNodeKey);
        if (nodeUid == 0)
            return foundIn(graph->GUIObjects, uid);
        const auto* node = QLMData::findByUid(graph->compNodes, nodeUid);
        if (!node)
            return refused();
        const QString name = item(parameterKey);
        const unsigned int dataUid = uidItem(fxMapDataKey);
        // Without a parameter name, or with a data uid, the object belongs to the node's FX-map
        // graph. Name "opacity" with data 7 comes this way; the same name without data goes on to
        // the implementation's parameters below.
        if (name.isEmpty() || dataUid != 0) {
            const auto* fxMapGraph = firstFxMapGraph(*node);
            if (!fxMapGraph)
                return {};
            if (dataUid != 0) {
                const auto* data = QLMData::findByUid(fxMapGraph->paramsGraphDatas, dataUid);
                const FuncGraph* body = data ? functionGraphOf(parameterNamed(data->parameters, name)) : nullptr;
                // The parameter's function graph is searched first. If the data, the parameter,
                // its function graph or the object is missing, the search goes on in the FX-map
                // graph's own list.
                if (body)
                    if (const Found found = foundIn(body->GUIObjects, uid); found.object)
                        return found;
            }
            return foundIn(fxMapGraph->GUIObjects, uid);
        }
        const auto* parameters = implementationParameters(*node);
        const Parameter* parameter = parameters ? parameterNamed(*parameters, name) : nullptr;
        // A name that the node does not know is refused, while a known parameter without a
        // function graph falls back to the root.
        if (!parameter)
            return refused();
        const FuncGraph* body = functionGraphOf(parameter);
        return body ? foundIn(body->GUIObjects, uid) : Found{};
    }

    Found searchUvSetMap() const
    {
        auto* scene = dynamic_cast<ResourceScene*>(m_root);
        // A root that is no scene is not refused, so a graph or function root comes back as the
        // answer; a scene without a matching entry gives null in resolve.
        if (!scene)
            return {};
        // Read before the loop, because the loop variable item hides the method of the same name.
        const std::string name = item(sceneMaterialKey).toStdString();
        for (BaseObject* item : scene->sceneMaterialMap) {
            auto* entry = static_cast<SceneMaterialMapEntry*>(item);
            // The first entry with this material name decides. A missing or malformed index reads
            // as 0, the position written for an entry's first map.
            if (entry->sceneMaterialName.value() == name)
                return {entry->uvSetMaterialMapList.at(uidItem(uvSetIndexKey)), false};
        }
        return {};
    }

    BaseObject* m_root;
    // Held by reference: the reader given to resolve has to outlive the Resolver, which it does
    // because that is a temporary inside the call.
    const QueryReader& m_readItem;
};

} // namespace

BaseObject* resolve(BaseObject* root, const QueryReader& readItem)
{
    if (!root)
        return nullptr;
    return Resolver(root, readItem).resolve();
}

} // namespace Zelk::QLMDataControl::ObjectUrl
