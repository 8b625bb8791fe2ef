#include "control/qlm/values/TypesLabel.h"

#include "package/content/descriptions/DescType.h"
#include "control/qlm/controllers/nodes/ConnectorType.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

// The named value types, in the order in which a label lists them.
constexpr int namedTypes[] = {0x1,   0x2,   0x4,    0x10,   0x20,    0x40,    0x80,    0x100,
                              0x200, 0x400, 0x800,  0x1000, 0x4000,  0x8000,  0x10000, 0x20000};

} // namespace

QString getTypesLabel(int types)
{
    QString label;
    int seen = 0;
    for (const int type : namedTypes) {
        if (!(types & type))
            continue;
        const QString name = QLMData::Desc::getTypeLabel(type);
        label = label.isEmpty() ? name
                                : QCoreApplication::translate("Zelk::QLMData::Desc::Type", "%1 or %2").arg(label, name);
        seen |= type;
        if (seen == types)
            break;
    }
    return label;
}

QString ConnectorType::getLabel() const
{
    return kind == 0 ? getTypesLabel(typeFlags) : QString::fromStdString(name);
}

} // namespace Zelk::QLMDataControl
