/*
 * Puts a scene tree output node behind the root node of model graphs and registers it as a graph
 * output. The transform finds the node whose uid equals root_node_uid, addOutputNode builds the
 * new node and connects it to the root's first output, and the transform then adds an mdl_output
 * entry referring to the new node. The root must already carry outputBridgings, the element
 * QLMFormatUpdater202105 writes, so that update has to come first. The value of root_node_uid is
 * left alone.
 */
#include "control/updaters/v2022/QLMFormatUpdater202203StructureOutputNode.h"

#include "core/xml/XmlFunctions.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <QStringList>

#include <array>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

bool childUid(const QDomElement& element, std::uint32_t& uid)
{
    return readUid(childValue(element, QStringLiteral("uid")), uid);
}

// Three coordinates separated by single blanks; anything else reads as 0.
std::array<float, 3> position(const QDomElement& node)
{
    std::array<float, 3> coordinates{0.0f, 0.0f, 0.0f};
    const QDomElement gpos =
        Core::getChildElementByPath(node, {QStringLiteral("GUILayout"), QStringLiteral("gpos")});
    if (gpos.isNull())
        return coordinates;
    const QStringList parts = gpos.attribute(QStringLiteral("v")).split(QLatin1Char(' '));
    // Two blanks in a row make an empty part, hence four parts and the origin as result.
    if (parts.size() != 3)
        return coordinates;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const float value = parts[i].toFloat(&ok);
        // Coordinates fail one by one: "10 x 5" gives 10, 0 and 5.
        coordinates[std::size_t(i)] = ok ? value : 0.0f;
    }
    return coordinates;
}

// Elements without a readable uid are left out, so the set can be smaller than the list.
std::set<std::uint32_t> uidsOf(const QList<QDomElement>& elements)
{
    std::set<std::uint32_t> uids;
    for (const QDomElement& element : elements) {
        std::uint32_t uid = 0;
        if (childUid(element, uid))
            uids.insert(uid);
    }
    return uids;
}

// The output node after the root node, appended to nodes; false (document untouched) when the
// root has no usable first output.
bool addOutputNode(QDomElement nodes, const QDomElement& root, std::uint32_t& nodeUid)
{
    const std::array<float, 3> at = position(root);
    std::uint32_t rootUid = 0;
    if (!childUid(root, rootUid))
        return false;
    const QDomElement bridgings = Core::getChildElementByPath(
        root, {QStringLiteral("mdl_node_implementation"), QStringLiteral("mdl_node_implementation_mdl_instance"),
               QStringLiteral("outputBridgings")});
    std::uint32_t rootOutputUid = 0;
    if (bridgings.isNull() || !childUid(bridgings.firstChildElement(QStringLiteral("outputBridging")), rootOutputUid))
        return false;
    // Both uids are drawn before the first append, from the uids in use: those of the graph's
    // nodes here, those of the root's outputs for the next one.
    nodeUid = drawUid(uidsOf(elementsNamed(nodes, QStringLiteral("mdl_node"))));
    const std::uint32_t outputUid = drawUid(uidsOf(elementsNamed(bridgings, QStringLiteral("outputBridging"))));

    QDomElement node = appendElement(nodes, QStringLiteral("mdl_node"));
    appendLeaf(node, QStringLiteral("uid"), QString::number(nodeUid));
    QDomElement connection =
        appendElement(appendElement(node, QStringLiteral("connections")), QStringLiteral("connection"));
    // Names the operand that the connection feeds, so it has to match the operand name "value"
    // written below.
    appendLeaf(connection, QStringLiteral("identifier"), QStringLiteral("value"));
    appendLeaf(connection, QStringLiteral("connRef"), QString::number(rootUid));
    // The root's output is referred to by uid, not by name, which is why a root without a readable
    // one was refused above.
    appendLeaf(connection, QStringLiteral("connRefOutput"), QString::number(rootOutputUid));
    QDomElement instance = appendElement(appendElement(node, QStringLiteral("mdl_node_implementation")),
                                         QStringLiteral("mdl_node_implementation_mdl_instance"));
    appendLeaf(instance, QStringLiteral("mdl_path"), QStringLiteral("structure::Structure::NodeOutputSceneTree"));
    QDomElement operand =
        appendElement(appendElement(instance, QStringLiteral("mdl_operands")), QStringLiteral("mdloperandvalue"));
    appendLeaf(operand, QStringLiteral("name"), QStringLiteral("value"));
    appendLeaf(operand, QStringLiteral("type"), QStringLiteral("custom{scenetree}"));
    appendLeaf(operand, QStringLiteral("value"), QStringLiteral("custom{scenetree}()"));
    QDomElement metaData = appendElement(operand, QStringLiteral("mdl_operand_meta_data"));
    appendLeaf(metaData, QStringLiteral("accept_connection"), QStringLiteral("1"));
    appendLeaf(metaData, QStringLiteral("is_default_value"), QStringLiteral("1"));
    QDomElement output =
        appendElement(appendElement(instance, QStringLiteral("outputBridgings")), QStringLiteral("outputBridging"));
    // This uid is drawn, not hashed from the name as QLMFormatUpdater202105::outputUid does.
    appendLeaf(output, QStringLiteral("uid"), QString::number(outputUid));
    appendLeaf(output, QStringLiteral("identifier"), QStringLiteral("output"));
    // Shifted by 180 along the first axis so that the node does not cover the root: a root at "100
    // 50 0" leads to 280, 50 and 0, a root without a position to 180, 0 and 0.
    appendLeaf(appendElement(node, QStringLiteral("GUILayout")), QStringLiteral("gpos"),
               formatNumber(double(at[0] + 180.0f)) + QLatin1Char(' ') + formatNumber(double(at[1])) +
                   QLatin1Char(' ') + formatNumber(double(at[2])));
    return true;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202203StructureOutputNode::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202203StructureOutputNode",
    nullptr,
    "Add new Output node.",
    "Add a new node of type Structure::NodeOutputSceneTree atfer the current root node of a Quelm model graph.",
    "The Quelm model graph has been updated successfully",
};

bool QLMFormatUpdater202203StructureOutputNode::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                          Core::ProgressCB*) const
{
    bool changed = false;
    for (QDomElement graph : elementsNamed(document, QStringLiteral("mdl_graph"))) {
        if (!isModelGraph(graph))
            continue;
        std::uint32_t rootUid = 0;
        // Without a readable root uid there is nothing to connect to, so the graph stays as it is.
        if (!readUid(childValue(graph, QStringLiteral("root_node_uid")), rootUid))
            continue;
        const QDomElement nodes = graph.firstChildElement(QStringLiteral("nodes"));
        QDomElement root;
        for (const QDomElement& node : elementsNamed(nodes, QStringLiteral("mdl_node"))) {
            std::uint32_t uid = 0;
            if (childUid(node, uid) && uid == rootUid) {
                // If several nodes share the uid, the first in the list is taken.
                root = node;
                break;
            }
        }
        std::uint32_t nodeUid = 0;
        // nodeUid is meaningful only when addOutputNode returns true, so the output entry is
        // written after this check.
        if (root.isNull() || !addOutputNode(nodes, root, nodeUid))
            continue;
        QDomElement output =
            appendElement(appendElement(graph, QStringLiteral("outputs")), QStringLiteral("mdl_output"));
        appendLeaf(output, QStringLiteral("nodeuid"), QString::number(nodeUid));
        // Has to equal the identifier of the new node's bridging, since this entry names the
        // node's output by identifier.
        appendLeaf(output, QStringLiteral("identifier"), QStringLiteral("output"));
        changed = true;
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
