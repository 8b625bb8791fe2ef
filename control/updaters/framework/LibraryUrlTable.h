#pragma once
// The old library instance paths and the packages and graphs they moved to.

#include <QString>

#include <map>

namespace Zelk::QLMDataControl {

// Where a graph of the old library hierarchy lives since 1.1.0.11000.
struct LibraryUrl
{
    // "pkg://" and the graph's identifier inside its package.
    QString instancePath;
    // "qlm://" and the package file name.
    QString packageUrl;
};

// Old instance paths ("pkg://Base_Elements/Patterns/Alveolus") to their new place; 189 rows,
// exact and case-sensitive keys.
const std::map<QString, LibraryUrl>& libraryUrlTable();

} // namespace Zelk::QLMDataControl
