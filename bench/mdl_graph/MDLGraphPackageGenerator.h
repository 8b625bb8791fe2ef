#pragma once

#include <QByteArray>
#include <QString>

namespace VornikBench {

// The text of a package holding graphCount MDL graphs of nodesPerGraph nodes each
// (identifiers "material0", "material1", ... at the package's top level). Each graph is a
// chain of MDL definition instances fed by constants, with a dot every tenth node; its first
// constant is exposed as the input "weight" and its last node is the output.
QByteArray generateMDLGraphPackage(int graphCount = 10, int nodesPerGraph = 200);

// Writes that package to path; false when the file cannot be written.
bool writeMDLGraphPackage(const QString& path, int graphCount = 10, int nodesPerGraph = 200);

} // namespace VornikBench
