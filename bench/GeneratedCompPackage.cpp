/*
 * Writes a synthetic package as XML text, sized by the caller, by joining string templates instead
 * of building a document tree. The constructor writes a header, appends numbered graphs until the
 * file is large enough, then closes the open elements. Each graph's text depends on its index
 * alone, so the same size request gives the same bytes. References point only to graphs already
 * written, which keeps them free of cycles.
 */
#include "GeneratedCompPackage.h"

#include <QByteArray>
#include <QFile>

namespace VornikBench {

namespace {

// A node instantiating the graph of that identifier in the same package.
QByteArray instanceText(const QByteArray& uid, const QByteArray& graph)
{
    // The output's uid is the node's with its first digit replaced by 2, so 1103 gives 2103. The
    // bridging repeats that uid and ties it to "out", the identifier graphText gives each graph's
    // output; the three must change together.
    return "    <compNode>\n     <uid v=\"" + uid + "\"/>\n     <compOutputs>\n      <compOutput>\n       <uid v=\"2" +
           uid.mid(1) + "\"/>\n       <comptype v=\"2\"/>\n      </compOutput>\n     </compOutputs>\n"
           "     <compImplementation>\n      <compInstance>\n       <path v=\"pkg:///" + graph +
           "?dependency=42\"/>\n       <parameters/>\n       <outputBridgings>\n        <outputBridging>\n"
           "         <uid v=\"2" + uid.mid(1) + "\"/>\n         <identifier v=\"out\"/>\n        </outputBridging>\n"
           "       </outputBridgings>\n      </compInstance>\n     </compImplementation>\n    </compNode>\n";
}

// One compositing graph: a uniform colour node feeding an output node, and after the first
// graph the two component instances.
QByteArray graphText(int index)
{
    const QByteArray n = QByteArray::number(index);
    // Graph 0 has no predecessor, and an instance there would name "g-1". Graph 1 refers to g0
    // twice; graph 5 refers to g0 and g4.
    const QByteArray instances =
        index == 0 ? QByteArray()
                   : instanceText("1103", "g0") + instanceText("1104", "g" + QByteArray::number(index - 1));
    // Node uids repeat from graph to graph, while the graph's own uid and identifier vary: index 7
    // gives 100007 and g7. Within a graph, 3101 links the declared output, the output node and the
    // root entry, and 1101 with 2101 links the colour node to the output node. Nothing connects to
    // the instances' outputs.
    return "  <graph>\n   <identifier v=\"g" + n + "\"/>\n   <uid v=\"" + QByteArray::number(100000 + index) +
           "\"/>\n"
           "   <graphOutputs>\n    <graphoutput>\n     <identifier v=\"out\"/>\n     <uid v=\"3101\"/>\n"
           "     <usages>\n      <usage>\n       <components v=\"RGBA\"/>\n       <name v=\"mask\"/>\n"
           "      </usage>\n     </usages>\n     <channels v=\"2\"/>\n    </graphoutput>\n   </graphOutputs>\n"
           "   <compNodes>\n    <compNode>\n     <uid v=\"1101\"/>\n     <GUILayout>\n      <gpos v=\"-200 0 1\"/>\n"
           "     </GUILayout>\n     <compOutputs>\n      <compOutput>\n       <uid v=\"2101\"/>\n"
           "       <comptype v=\"2\"/>\n      </compOutput>\n     </compOutputs>\n     <compImplementation>\n"
           "      <compFilter>\n       <filter v=\"uniform\"/>\n       <parameters>\n        <parameter>\n"
           "         <name v=\"outputcolor\"/>\n         <paramValue>\n"
           "          <constantValueFloat4 v=\"0.5 0.5 0.5 1\"/>\n         </paramValue>\n        </parameter>\n"
           "       </parameters>\n      </compFilter>\n     </compImplementation>\n    </compNode>\n"
           "    <compNode>\n     <uid v=\"1102\"/>\n     <connections>\n      <connection>\n"
           "       <identifier v=\"inputNodeOutput\"/>\n       <connRef v=\"1101\"/>\n"
           "       <connRefOutput v=\"2101\"/>\n      </connection>\n     </connections>\n"
           "     <GUILayout>\n      <gpos v=\"0 0 2\"/>\n     </GUILayout>\n     <compImplementation>\n"
           "      <compOutputBridge>\n       <output v=\"3101\"/>\n      </compOutputBridge>\n"
           "     </compImplementation>\n    </compNode>\n" +
           instances + "   </compNodes>\n   <baseParameters/>\n"
           "   <root>\n    <rootOutputs>\n     <rootOutput>\n      <output v=\"3101\"/>\n      <format v=\"0\"/>\n"
           "      <usertag v=\"\"/>\n     </rootOutput>\n    </rootOutputs>\n   </root>\n  </graph>\n";
}

} // namespace

GeneratedCompPackage::GeneratedCompPackage(qint64 megabytes)
{
    path = dir.filePath(QStringLiteral("generated.qlm"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Dependency 42 is the package itself, the number that the instances' paths carry in
    // "?dependency=42".
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <identifier v=\"generated\"/>\n"
               " <formatVersion v=\"1.1.0.202501\"/>\n <updaterVersion v=\"1.1.0.202501\"/>\n"
               " <fileUID v=\"{5c1f0d2a-0000-4000-8000-00000000d001}\"/>\n <versionUID v=\"1\"/>\n"
               " <dependencies>\n  <dependency><filename v=\"?himself\"/><uid v=\"42\"/><type v=\"package\"/>"
               "<fileUID v=\"0\"/><versionUID v=\"0\"/></dependency>\n </dependencies>\n <content>\n");
    // The shift turns MiB into bytes: 3 becomes 3145728. The size is checked before each graph, so
    // the last one may overshoot, and a request of 0 writes no graph at all.
    for (int i = 0; file.size() < (megabytes << 20); ++i)
        file.write(graphText(i));
    file.write(" </content>\n</package>\n");
    // Taken after the closing tags, so it counts the whole file and not the size asked for.
    size = file.size();
}

} // namespace VornikBench
