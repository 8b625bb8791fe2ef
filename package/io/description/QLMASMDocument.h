#pragma once
// One compiled assembly as read: its bytes and its parsed description.

#include <QByteArray>
#include <QDomDocument>

namespace Zelk::QLMDataControl {

// One compiled assembly as read: its bytes and its parsed description. Shared by the
// importers, the description reader and every graph read from it.
struct QLMASMDocument
{
    QByteArray assemblyData;
    QDomDocument description;
};

} // namespace Zelk::QLMDataControl
