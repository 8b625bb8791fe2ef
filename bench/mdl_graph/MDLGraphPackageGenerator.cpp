#include "MDLGraphPackageGenerator.h"

#include <QFile>

namespace VornikBench {

namespace {

QByteArray number(int value)
{
    return QByteArray::number(value);
}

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
QByteArray nodeText(int uid, int lastConstant)
{
    QByteArray text = "    <mdl_node><uid v=\"" + number(uid) + "\"/>";
    const int kind = (uid - 1) % 10;
    if (kind == 0) {
        const bool exposed = uid == 1;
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
    if (nodeCount > 0)
        text += "   <inputs><mdl_input><nodeuid v=\"1\"/><identifier v=\"weight\"/></mdl_input></inputs>\n"
                "   <outputs><mdl_output><nodeuid v=\""
                + number(nodeCount) + "\"/></mdl_output></outputs>\n";
    return text + "  </mdl_graph>\n";
}

} // namespace

QByteArray generateMDLGraphPackage(int graphCount, int nodesPerGraph)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <identifier v=\"mdl_bench\"/>\n"
                      " <formatVersion v=\"1.1.0.202501\"/>\n <updaterVersion v=\"1.1.0.202501\"/>\n"
                      " <fileUID v=\"{mdl-bench}\"/>\n <versionUID v=\"1\"/>\n <dependencies/>\n <content>\n";
    for (int index = 0; index < graphCount; ++index)
        text += graphText(index, nodesPerGraph);
    return text + " </content>\n</package>\n";
}

bool writeMDLGraphPackage(const QString& path, int graphCount, int nodesPerGraph)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = generateMDLGraphPackage(graphCount, nodesPerGraph);
    return file.write(text) == text.size();
}

} // namespace VornikBench
