#pragma once
// Generated QLM packages of MDL graphs of a chosen size, for the MDL benchmarks.

#include <QByteArray>
#include <QString>

namespace VornikBench {

// The text of a package holding graphCount MDL graphs of nodesPerGraph nodes each
// (identifiers "material0", "material1", ... at the package's top level). Each graph is a
// chain of MDL definition instances fed by constants, with a dot every tenth node; its first
// constant is exposed as the input "weight" and its last node is the output.
QByteArray generateMDLGraphPackage(int graphCount = 10, int nodesPerGraph = 200);

// The text of a package "mdl_material_bench" holding one MDL graph "material0" of nodeCount
// nodes built as above but with every constant exposed (the first half of them listed as
// graph inputs): nodeCount / 10 chains of ten, each starting at its constant. The chains'
// ends are joined pairwise by max(a, b) nodes, and three nodes make a material of the last
// one: diffuse_reflection_bsdf (its roughness), material_surface and material, the output.
// (One chain of 200 calls would nest deeper than the MDL compiler takes.)
QByteArray generateMDLMaterialPackage(int nodeCount = 200);

// Writes that package to path; false when the file cannot be written.
bool writeMDLGraphPackage(const QString& path, int graphCount = 10, int nodesPerGraph = 200);

} // namespace VornikBench
