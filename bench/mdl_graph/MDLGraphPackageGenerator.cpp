/*
 * Builds the XML of MDL graph packages by joining byte strings, with no randomness, so equal
 * arguments give equal bytes. Nodes refer to each other by uid within their graph; nodeText
 * derives a node's kind and links from its uid alone, plus the uid of the last constant, which the
 * caller tracks while counting upwards. One generator repeats such graphs side by side, the other
 * extends a single graph with joining and material nodes whose uids continue the count. Both wrap
 * the result in the same package header, and only the first kind is written to disk here.
 */
#include "MDLGraphPackageGenerator.h"

#include <QFile>

#include <vector>

namespace VornikBench {

namespace {

QByteArray number(int value)
{
    return QByteArray::number(value);
}

// Name and value go into the XML unescaped, so they must not hold quotes, ampersands or angle
// brackets.
QByteArray valueOperand(const QByteArray& name, const QByteArray& value, bool acceptsConnection)
{
    QByteArray text = "<mdloperandvalue><name v=\"" + name + "\"/><type v=\"mdl::float\"/><value v=\"" + value + "\"/>";
    if (acceptsConnection)
        text += "<mdl_operand_meta_data><accept_connection v=\"1\"/></mdl_operand_meta_data>";
    return text + "</mdloperandvalue>";
}

QByteArray link(const QByteArray& input, int source)
{
    return "<connection><identifier v=\"" + input + "\"/><connRef v=\"" + number(source) + "\"/></connection>";
}

// Node uids start at 1. Every tenth node (uid 1, 11, ...) is a constant, every tenth from
// uid 6 on a dot forwarding the node before it, the rest are instances of max(a, b) chained
// through "a" and fed by the last constant through "b".
QByteArray nodeText(int uid, int lastConstant, bool exposeAll = false)
{
    QByteArray text = "    <mdl_node><uid v=\"" + number(uid) + "\"/>";
    const int kind = (uid - 1) % 10;
    if (kind == 0) {
        // Exposure shows in two places that are kept in step: the operand accepts a connection,
        // and the node carries is_exposed.
        const bool exposed = exposeAll || uid == 1;
        text += "<GUILayout><gpos v=\"" + number(uid * 10)
                + " 0 0\"/></GUILayout><mdl_node_implementation><mdl_node_implementation_constant><mdl_operands>"
                + valueOperand("c" + number(uid), "0.5", exposed) + "</mdl_operands>";
        if (exposed)
            text += "<is_exposed v=\"1\"/>";
        text += "</mdl_node_implementation_constant></mdl_node_implementation>";
    } else if (kind == 5) {
        text += "<connections>" + link("input", uid - 1)
                + "</connections><mdl_node_implementation><mdl_node_implementation_passthrough/>"
                  "</mdl_node_implementation>";
    } else {
        // With lastConstant 11, node 12 takes both a and b from node 11, while node 13 takes a
        // from node 12 and b from node 11. The "0" operands are the values beside those links.
        text += "<connections>" + link("a", uid - 1) + link("b", lastConstant) + "</connections><GUILayout><gpos v=\""
                + number(uid * 10)
                + " 40 0\"/></GUILayout><mdl_node_implementation><mdl_node_implementation_mdl_instance>"
                  "<mdl_path v=\"mdl::math::max(float,float)\"/><mdl_operands>"
                + valueOperand("a", "0", true) + valueOperand("b", "0", true)
                + "</mdl_operands></mdl_node_implementation_mdl_instance></mdl_node_implementation>";
    }
    return text + "</mdl_node>\n";
}

QByteArray graphText(int index, int nodeCount)
{
    QByteArray text = "  <mdl_graph>\n   <identifier v=\"material" + number(index) + "\"/>\n   <uid v=\""
                      + number(1000 + index) + "\"/>\n   <nodes>\n";
    int lastConstant = 1;
    for (int uid = 1; uid <= nodeCount; ++uid) {
        if ((uid - 1) % 10 == 0)
            lastConstant = uid;
        text += nodeText(uid, lastConstant);
    }
    text += "   </nodes>\n";
    // An empty graph has no node 1 and no last node to refer to, so it gets neither inputs nor
    // outputs.
    if (nodeCount > 0)
        text += "   <inputs><mdl_input><nodeuid v=\"1\"/><identifier v=\"weight\"/></mdl_input></inputs>\n"
                "   <outputs><mdl_output><nodeuid v=\""
                + number(nodeCount) + "\"/></mdl_output></outputs>\n";
    return text + "  </mdl_graph>\n";
}

// The operand list stays empty: whatever the instance is given comes through links, and it carries
// no layout position.
QByteArray instanceText(int uid, const QByteArray& path, const QByteArray& links)
{
    return "    <mdl_node><uid v=\"" + number(uid) + "\"/><connections>" + links
           + "</connections><mdl_node_implementation><mdl_node_implementation_mdl_instance><mdl_path v=\"" + path
           + "\"/><mdl_operands></mdl_operands></mdl_node_implementation_mdl_instance></mdl_node_implementation></mdl_node>\n";
}

QByteArray packageText(const QByteArray& identifier, const QByteArray& graphs)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <identifier v=\"" + identifier
           + "\"/>\n <formatVersion v=\"1.1.0.202501\"/>\n <updaterVersion v=\"1.1.0.202501\"/>\n <fileUID v=\"{"
           + identifier + "}\"/>\n <versionUID v=\"1\"/>\n <dependencies/>\n <content>\n" + graphs
           + " </content>\n</package>\n";
}

} // namespace

QByteArray generateMDLMaterialPackage(int nodeCount)
{
    QByteArray text = "  <mdl_graph>\n   <identifier v=\"material0\"/>\n   <uid v=\"1000\"/>\n   <nodes>\n";
    QByteArray inputs;
    int lastConstant = 1;
    for (int uid = 1; uid <= nodeCount; ++uid) {
        if ((uid - 1) % 10 == 0) {
            lastConstant = uid;
            // For 200 nodes the constants are 1, 11, ... 191, and those up to 100 become the ten
            // inputs c1 to c91, named like the operands they expose.
            if (uid <= nodeCount / 2)
                inputs += "<mdl_input><nodeuid v=\"" + number(uid) + "\"/><identifier v=\"c" + number(uid) + "\"/></mdl_input>";
        }
        text += nodeText(uid, lastConstant, true);
    }
    // The chains (one per constant) are joined pairwise by max(a, b) until one value is left.
    std::vector<int> ends;
    for (int uid = 10; uid <= nodeCount; uid += 10)
        ends.push_back(uid);
    // New nodes continue after the chain nodes, as a repeated uid would make links ambiguous.
    int uid = nodeCount;
    // Each round halves the ends: 200 nodes give 20 ends, then 10, 5, 3, 2 and 1, which takes 19
    // joins with uids 201 to 219. Five rounds add only five levels of nesting on top of chains of
    // ten.
    while (ends.size() > 1) {
        std::vector<int> joined;
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            text += instanceText(++uid, "mdl::math::max(float,float)", link("a", ends[i]) + link("b", ends[i + 1]));
            joined.push_back(uid);
        }
        // An odd end out moves to the next round unchanged; without this its chain would be lost
        // from the result.
        if (ends.size() % 2)
            joined.push_back(ends.back());
        ends = joined;
    }
    // After joining, uid is the last max node, the one value left. For 200 nodes that is 219, so
    // the three material nodes get 220 to 222 and 222 is the output.
    text += instanceText(uid + 1, "mdl::df::diffuse_reflection_bsdf(color,float,string)", link("roughness", uid));
    text += instanceText(uid + 2, "mdl::material_surface(bsdf,material_emission)", link("scattering", uid + 1));
    text += instanceText(uid + 3,
                         "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)",
                         link("surface", uid + 2));
    text += "   </nodes>\n   <inputs>" + inputs + "</inputs>\n   <outputs><mdl_output><nodeuid v=\"" + number(uid + 3)
            + "\"/></mdl_output></outputs>\n  </mdl_graph>\n";
    return packageText("mdl_material_bench", text);
}

QByteArray generateMDLGraphPackage(int graphCount, int nodesPerGraph)
{
    QByteArray graphs;
    for (int index = 0; index < graphCount; ++index)
        graphs += graphText(index, nodesPerGraph);
    return packageText("mdl_bench", graphs);
}

bool writeMDLGraphPackage(const QString& path, int graphCount, int nodesPerGraph)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = generateMDLGraphPackage(graphCount, nodesPerGraph);
    // write returns -1 on an error and a smaller count on a short write, so both compare unequal
    // and give false.
    return file.write(text) == text.size();
}

} // namespace VornikBench
