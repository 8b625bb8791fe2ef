#pragma once

namespace Zelk::QLMData::Content {
struct Graph;
struct Package;
} // namespace Zelk::QLMData::Content

namespace Zelk::QLMDataControl {

// Whether every compositing graph of the package, folders included, is valid.
bool isPackageValid(const QLMData::Content::Package& package);
// Whether every filter node of the graph names a built-in filter and has an output.
bool isGraphValid(const QLMData::Content::Graph& graph);

} // namespace Zelk::QLMDataControl
