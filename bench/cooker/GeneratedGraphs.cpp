/*
 * Builds package XML as plain byte strings, so equal arguments give the same text. Small helpers
 * write one node or one connection, and the package builders join these into a graph closed by an
 * output node that reads the last filter node. The function-graph package starts as a three-node
 * chain package, then has one node swapped by text search, so the helpers' exact bytes matter as
 * much as their meaning.
 */
#include "GeneratedGraphs.h"

#include <vector>

namespace VornikBench {

// The node and its single output share one uid, which lets a connection name both with one number.
// Callers also find a node in finished text by building it again and put content in place of its
// empty parameters element, so a change of spelling here must keep both working.
QByteArray filterNode(int uid, const char* filter, const QByteArray& connections)
{
    const QByteArray id = QByteArray::number(uid);
    return "<compNode><uid v=\"" + id + "\"/><connections>" + connections + "</connections><compOutputs><compOutput><uid v=\""
           + id + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\""
           + filter + "\"/><parameters/></compFilter></compImplementation></compNode>\n";
}

QByteArray connection(const char* input, int source)
{
    const QByteArray id = QByteArray::number(source);
    return QByteArray("<connection><identifier v=\"") + input + "\"/><connRef v=\"" + id + "\"/><connRefOutput v=\"" + id
           + "\"/></connection>";
}

// A chain needs a count of at least 1 and a fan-in at least 2, since the latter takes the front of
// a list that holds count / 2 sources.
QByteArray packageText(int count, bool chain)
{
    QByteArray nodes;
    int last = 1;
    if (chain) {
        nodes += filterNode(1, "uniform", {});
        for (int uid = 2; uid <= count; ++uid)
            nodes += filterNode(uid, "levels", connection("input1", uid - 1));
        last = count;
    } else {
        // Half the nodes are sources; each level of blends halves the number of open ends.
        std::vector<int> open;
        int uid = 1;
        for (; uid <= count / 2; ++uid) {
            nodes += filterNode(uid, "uniform", {});
            open.push_back(uid);
        }
        // For count 10 the sources are 1 to 5: blends 6 and 7 read 1,2 and 3,4, blend 8 reads 6,7
        // and blend 9 reads 8,5, giving nine filter nodes.
        while (open.size() > 1) {
            std::vector<int> next;
            for (std::size_t index = 0; index + 1 < open.size(); index += 2) {
                nodes += filterNode(uid, "blend", connection("source", open[index]) + connection("destination", open[index + 1]));
                next.push_back(uid++);
            }
            // An unpaired end moves up to the next level unchanged, so no source is lost.
            if (open.size() % 2)
                next.push_back(open.back());
            open.swap(next);
        }
        last = open.front();
    }
    const QByteArray source = QByteArray::number(last);
    // The output's 600 must equal the uid in graphOutputs below.
    nodes += "<compNode><uid v=\"9999999\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\"" + source
             + "\"/><connRefOutput v=\"" + source
             + "\"/></connection></connections><compImplementation><compOutputBridge><output v=\"600\"/>"
               "</compOutputBridge></compImplementation></compNode>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"bench\"/><formatVersion v=\"1.1.0.202501\"/>"
           "<updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{bench}\"/><versionUID v=\"1\"/><dependencies/><content>"
           "<graph><identifier v=\"g\"/><uid v=\"100\"/><paraminputs/><graphOutputs><graphoutput><identifier v=\"out\"/>"
           "<uid v=\"600\"/></graphoutput></graphOutputs><compNodes>\n"
           + nodes
           + "</compNodes><baseParameters><parameter><name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue>"
             "<constantValueInt2 v=\"8 8\"/></paramValue></parameter></baseParameters><root/></graph></content></package>\n";
}

QByteArray functionGraphPackageText(int count, bool written)
{
    const auto constantNode = [](int uid, const QByteArray& function, const QByteArray& value) {
        return "<paramNode><uid v=\"" + QByteArray::number(uid) + "\"/><function v=\"" + function
               + "\"/><type v=\"256\"/><funcDatas><funcData><name v=\"__constant__\"/><constantValue>" + value
               + "</constantValue></funcData></funcDatas></paramNode>\n";
    };
    QByteArray nodes = written ? constantNode(1, "get_float1", "<constantValueString v=\"$time\"/>")
                            : constantNode(1, "const_float1", "<constantValueFloat1 v=\"0.5\"/>");
    int last = 1;
    // Each round adds a constant and an addition, so an even count gives one node fewer: 4 stops
    // after node 3.
    for (int uid = 2; uid + 1 <= count; uid += 2) {
        nodes += constantNode(uid, "const_float1", "<constantValueFloat1 v=\"" + QByteArray::number(uid % 7) + "e-5\"/>");
        nodes += "<paramNode><uid v=\"" + QByteArray::number(uid + 1) + "\"/><connections><connection><identifier "
                 "v=\"a\"/><connRef v=\"" + QByteArray::number(last) + "\"/></connection><connection><identifier "
                 "v=\"b\"/><connRef v=\"" + QByteArray::number(uid) + "\"/></connection></connections><function "
                 "v=\"add\"/><type v=\"256\"/></paramNode>\n";
        last = uid + 1;
    }
    const QByteArray value = "<parameter><name v=\"opacitymult\"/><paramValue><dynamicValue><rootnode v=\""
                             + QByteArray::number(last) + "\"/><paramNodes>" + nodes
                             + "</paramNodes></dynamicValue></paramValue></parameter>";
    QByteArray text = packageText(3, true);
    const QByteArray plain = filterNode(3, "levels", connection("input1", 2));
    QByteArray blend = filterNode(3, "blend", connection("source", 2) + connection("destination", 1));
    blend.replace("<parameters/>", "<parameters>" + value + "</parameters>");
    // A search that finds nothing leaves the text unchanged without an error, so the plain node
    // must match packageText byte for byte.
    text.replace(plain, blend);
    return text;
}

} // namespace VornikBench
