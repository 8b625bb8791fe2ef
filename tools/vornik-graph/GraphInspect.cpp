/*
 * Loads a file into memory and dumps it to standard output, letting looksLinked choose between the
 * linked buffer and assembly formats.
 */
#include "GraphInspect.h"

#include "GraphLink.h"
#include "LinkedBufferDump.h"

#include "cooker/writers/AssemblyDump.h"

#include <QFile>

#include <iostream>

namespace VornikGraph {

int inspectAssembly(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        std::cerr << "vornik-graph: cannot read " << file.toStdString() << '\n';
        return 1;
    }
    // A std::string carries its length, so zero bytes in the binary do not cut it short.
    const std::string bytes = input.readAll().toStdString();
    if (looksLinked(bytes))
        return inspectLinkedBuffer(file, bytes);
    std::string error;
    if (!Zelk::Cooker::Detail::dumpAssembly(bytes, std::cout, error)) {
        std::cerr << "vornik-graph: " << file.toStdString() << ": " << error << '\n';
        return 1;
    }
    return 0;
}

} // namespace VornikGraph
