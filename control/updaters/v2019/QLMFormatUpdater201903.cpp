#include "control/updaters/v2019/QLMFormatUpdater201903.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <set>
#include <vector>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

const QString Uid = QStringLiteral("uid");
const QString ConnRef = QStringLiteral("connRef");
const QString ConnRefOutput = QStringLiteral("connRefOutput");
const QString Type = QStringLiteral("type");
const QString Passthrough = QStringLiteral("passthrough");

// The node a dot node or a redirected connection refers to, with the output it uses
// (empty for dot nodes).
struct DotSource
{
    QDomElement node;
    QString output;
};

// A chain start (the node list, the valid positions, the connection's source) followed by
// the connection it redirects.
struct SplitPointRecord
{
    enum Kind { Chain = 0, Redirect = 1 };
    Kind kind;
    QDomElement element;
    QStringList positions;
    DotSource source;
};

// A position text: three decimal numbers separated by single spaces.
bool isValidPosition(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (text.isEmpty() || parts.size() != 3)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        part.toDouble(&ok);
        if (!ok)
            return false;
    }
    return true;
}

QString nodeUid(const QDomElement& node)
{
    return childValue(node, Uid);
}

// Turns the split points of the graphs of one kind into dot nodes; the kinds differ in
// their tags and in the content of a dot node.
class GraphSplitPointsDeleter
{
public:
    GraphSplitPointsDeleter(QDomDocument& document, const char* graphTag, const char* nodeListTag, const char* nodeTag)
        : m_document(document)
        , m_graphTag(QString::fromLatin1(graphTag))
        , m_nodeListTag(QString::fromLatin1(nodeListTag))
        , m_nodeTag(QString::fromLatin1(nodeTag))
    {
    }
    virtual ~GraphSplitPointsDeleter() = default;

    bool deleteSplitPoints()
    {
        bool made = false;
        for (const QDomElement& graph : elementsNamed(m_document, m_graphTag)) {
            const QDomElement nodeList = graph.firstChildElement(m_nodeListTag);
            if (!nodeList.isNull())
                made |= processGraph(nodeList);
        }
        return made;
    }

protected:
    // The "identifier" of a dot node's connection.
    virtual QString connectionIdentifier() const { return QStringLiteral("input"); }
    // Adds the kind's own content to a new dot node; null when the dot cannot be made.
    virtual QDomElement fillDotNode(QDomElement dot, const DotSource& source) = 0;

    // A uid none of the container's nodes carries; 0 without a container.
    std::uint32_t newUid(const QDomElement& container) const
    {
        if (container.isNull())
            return 0;
        std::set<std::uint32_t> used;
        for (QDomElement node = container.firstChildElement(m_nodeTag); !node.isNull();
             node = node.nextSiblingElement(m_nodeTag)) {
            std::uint32_t uid = 0;
            if (readUid(nodeUid(node), uid))
                used.insert(uid);
        }
        return drawUid(used);
    }

    QDomDocument& m_document;

private:
    // Dot nodes are made only after the whole graph was scanned, so the scan never meets them.
    bool processGraph(const QDomElement& nodeList)
    {
        for (QDomElement node = nodeList.firstChildElement(m_nodeTag); !node.isNull();
             node = node.nextSiblingElement(m_nodeTag)) {
            const QDomElement connections = node.firstChildElement(QStringLiteral("connections"));
            for (QDomElement connection = connections.firstChildElement(QStringLiteral("connection"));
                 !connection.isNull(); connection = connection.nextSiblingElement(QStringLiteral("connection")))
                collectSplitPoints(nodeList, connection);
        }
        return applySplitPoints();
    }

    void collectSplitPoints(const QDomElement& nodeList, QDomElement connection)
    {
        const QDomElement splitPoints = connection.firstChildElement(QStringLiteral("splitpoints"));
        if (splitPoints.isNull())
            return;
        QStringList positions;
        for (QDomElement point = splitPoints.firstChildElement(QStringLiteral("splitpoint")); !point.isNull();
             point = point.nextSiblingElement(QStringLiteral("splitpoint"))) {
            const QString position = childValue(point, QStringLiteral("scenepos"));
            if (isValidPosition(position))
                positions.append(position);
        }
        const QDomElement source = findNodeByUid(nodeList, childValue(connection, ConnRef));
        if (source.isNull())
            return;
        m_pending.push_back(
            {SplitPointRecord::Chain, nodeList, positions, {source, childValue(connection, ConnRefOutput)}});
        m_pending.push_back({SplitPointRecord::Redirect, connection, {}, {}});
        connection.removeChild(splitPoints);
    }

    bool applySplitPoints()
    {
        bool made = false;
        DotSource current;
        bool chainHasDot = false;
        for (const SplitPointRecord& record : m_pending) {
            if (record.kind == SplitPointRecord::Chain) {
                current = record.source;
                chainHasDot = false;
                for (const QString& position : record.positions) {
                    DotSource dot = createDotNode(record, position, current);
                    if (dot.node.isNull() || nodeUid(dot.node).isEmpty())
                        continue;
                    QDomElement(record.element).appendChild(dot.node);
                    current = dot;
                    chainHasDot = made = true;
                }
                continue;
            }
            if (!current.node.isNull() && !nodeUid(current.node).isEmpty() && chainHasDot) {
                QDomElement connection = record.element;
                QDomElement connRef = connection.firstChildElement(ConnRef);
                if (!connRef.isNull())
                    connRef.setAttribute(QStringLiteral("v"), nodeUid(current.node));
                const QDomElement output = connection.firstChildElement(ConnRefOutput);
                if (!output.isNull())
                    connection.removeChild(output);
            }
            current = {};
        }
        m_pending.clear();
        return made;
    }

    DotSource createDotNode(const SplitPointRecord& record, const QString& position, const DotSource& source)
    {
        const std::uint32_t uid = newUid(record.element);
        if (uid == 0)
            return {};
        QDomElement dot = m_document.createElement(m_nodeTag);
        appendLeaf(dot, Uid, QString::number(uid));
        appendLeaf(appendElement(dot, QStringLiteral("GUILayout")), QStringLiteral("gpos"), position);
        dot.appendChild(createInputConnections(source));
        return {fillDotNode(dot, source), QString()};
    }

    QDomElement createInputConnections(const DotSource& source) const
    {
        QDomElement connections = m_document.createElement(QStringLiteral("connections"));
        QDomElement connection = appendElement(connections, QStringLiteral("connection"));
        appendLeaf(connection, QStringLiteral("identifier"), connectionIdentifier());
        appendLeaf(connection, ConnRef, nodeUid(source.node));
        if (!source.output.isEmpty())
            appendLeaf(connection, ConnRefOutput, source.output);
        return connections;
    }

    QDomElement findNodeByUid(const QDomElement& nodeList, const QString& uid) const
    {
        for (QDomElement node = nodeList.firstChildElement(m_nodeTag); !node.isNull();
             node = node.nextSiblingElement(m_nodeTag))
            if (nodeUid(node) == uid)
                return node;
        return {};
    }

    const QString m_graphTag;
    const QString m_nodeListTag;
    const QString m_nodeTag;
    std::vector<SplitPointRecord> m_pending;
};

class QLMCompGraphSplitPointsDeleter : public GraphSplitPointsDeleter
{
public:
    explicit QLMCompGraphSplitPointsDeleter(QDomDocument& document)
        : GraphSplitPointsDeleter(document, "graph", "compNodes", "compNode")
    {
    }

protected:
    QDomElement fillDotNode(QDomElement dot, const DotSource& source) override
    {
        QDomElement output =
            appendElement(appendElement(dot, QStringLiteral("compOutputs")), QStringLiteral("compOutput"));
        appendLeaf(output, Uid, QString::number(drawUid({})));
        appendLeaf(output, QStringLiteral("comptype"), outputType(source));
        QDomElement filter =
            appendElement(appendElement(dot, QStringLiteral("compImplementation")), QStringLiteral("compFilter"));
        appendLeaf(filter, QStringLiteral("filter"), Passthrough);
        appendElement(filter, QStringLiteral("parameters"));
        return dot;
    }

private:
    // The type of the source's output the connection used; "1" when it is not found.
    static QString outputType(const DotSource& source)
    {
        const bool first = source.output.isEmpty() || source.output == QLatin1String("0");
        for (const QDomElement& output :
             elementsNamed(source.node.firstChildElement(QStringLiteral("compOutputs")), QStringLiteral("compOutput")))
            if (first || nodeUid(output) == source.output) {
                const QString type = childValue(output, QStringLiteral("comptype"));
                return type.isEmpty() ? QStringLiteral("1") : type;
            }
        return QStringLiteral("1");
    }
};

class QLMFuncGraphSplitPointsDeleter : public GraphSplitPointsDeleter
{
public:
    explicit QLMFuncGraphSplitPointsDeleter(QDomDocument& document)
        : GraphSplitPointsDeleter(document, "dynamicValue", "paramNodes", "paramNode")
    {
    }

protected:
    QDomElement fillDotNode(QDomElement dot, const DotSource& source) override
    {
        appendLeaf(dot, QStringLiteral("function"), Passthrough);
        const QDomElement type = source.node.firstChildElement(Type);
        appendLeaf(dot, Type, type.isNull() ? QStringLiteral("131072") : type.attribute(QStringLiteral("v")));
        return dot;
    }
};

class QLMFxMapGraphSplitPointsDeleter : public GraphSplitPointsDeleter
{
public:
    explicit QLMFxMapGraphSplitPointsDeleter(QDomDocument& document)
        : GraphSplitPointsDeleter(document, "paramsGraph", "paramsGraphNodes", "paramsGraphNode")
    {
    }

protected:
    QString connectionIdentifier() const override { return QStringLiteral("output"); }

    // Each dot node has a data entry of its own in the graph's "paramsGraphDatas".
    QDomElement fillDotNode(QDomElement dot, const DotSource& source) override
    {
        QDomElement datas = source.node.parentNode().parentNode().firstChildElement(QStringLiteral("paramsGraphDatas"));
        if (datas.isNull())
            return {};
        const QString identifier = QStringLiteral("Parameter_node_%1").arg(datas.childNodes().count() + 1);
        const QString uid = QString::number(newUid(datas));
        QDomElement data = appendElement(datas, QStringLiteral("paramsGraphData"));
        appendLeaf(data, QStringLiteral("identifier"), identifier);
        appendLeaf(data, Uid, uid);
        appendLeaf(data, Type, Passthrough);
        appendLeaf(dot, Type, Passthrough);
        appendLeaf(dot, QStringLiteral("data"), uid);
        return dot;
    }
};

class MDLGraphSplitPointsDeleter : public GraphSplitPointsDeleter
{
public:
    explicit MDLGraphSplitPointsDeleter(QDomDocument& document)
        : GraphSplitPointsDeleter(document, "mdl_graph", "nodes", "mdl_node")
    {
    }

protected:
    QDomElement fillDotNode(QDomElement dot, const DotSource&) override
    {
        appendElement(appendElement(dot, QStringLiteral("mdl_node_implementation")),
                      QStringLiteral("mdl_node_implementation_passthrough"));
        return dot;
    }
};

} // namespace

const FormatUpdaterTexts QLMFormatUpdater201903::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201903",
    "Dyx::Core::QLMFormatUpdater201903",
    "Replace SplitPoints by Dot Nodes.",
    "Replace SplitPoints by Dot Nodes.",
    "The document has been successfully updated.",
};

bool QLMFormatUpdater201903::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                       Core::ProgressCB*) const
{
    // In this order, each seeing the dot nodes of the ones before.
    bool made = QLMCompGraphSplitPointsDeleter(document).deleteSplitPoints();
    made |= QLMFuncGraphSplitPointsDeleter(document).deleteSplitPoints();
    made |= QLMFxMapGraphSplitPointsDeleter(document).deleteSplitPoints();
    made |= MDLGraphSplitPointsDeleter(document).deleteSplitPoints();
    return made;
}

} // namespace Zelk::QLMDataControl
