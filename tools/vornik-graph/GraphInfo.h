#pragma once
// The description of a graph that vornik-graph prints.

#include <QJsonObject>

namespace Zelk::QLMDataControl {
class CompGraphController;
}

namespace VornikGraph {

// The graph as its controllers see it; the field names are those of README.md.
QJsonObject describeGraph(const Zelk::QLMDataControl::CompGraphController& controller);

} // namespace VornikGraph
