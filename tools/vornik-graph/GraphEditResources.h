#pragma once
// vornik-graph edit's resource edits (--relocate, --set-resource).

#include <QString>

#include <optional>

namespace Zelk::QLMData::Content {
struct Package;
}

namespace VornikGraph {

// --relocate <resource path>=<file> and --set-resource <resource path>:<attribute>=<value>
// of vornik-graph edit; the reason when refused.
std::optional<QString> editResource(Zelk::QLMData::Content::Package& package, const QString& option,
                                    const QString& argument);

} // namespace VornikGraph
