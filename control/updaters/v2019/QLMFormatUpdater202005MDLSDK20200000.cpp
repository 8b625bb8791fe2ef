/*
 * Renames the signatures of vector component accessors in a document by looking them up in a
 * table. accessorRenames generates the table from element type, vector size and component, and
 * transform hands the lookup to renameInstanceSignatures as a callback.
 */
#include "control/updaters/v2019/QLMFormatUpdater202005MDLSDK20200000.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <QHash>
#include <QStringList>

namespace Zelk::QLMDataControl {

namespace {

// The old accessor names the vector constructor with one parameter per component, the new
// one the vector type alone: "mdl::float2(float,float).x(float2)" -> "mdl::float2.x(float2)".
QHash<QString, QString> accessorRenames()
{
    // Sizes 2, 3 and 4 give 2 + 3 + 4 = 9 accessors per element type, so the four types make 36
    // entries.
    QHash<QString, QString> table;
    for (const char* element : {"bool", "double", "float", "int"}) {
        for (int size = 2; size <= 4; ++size) {
            const QString type = QLatin1String(element);
            const QString vector = type + QString::number(size);
            QStringList parameters;
            for (int i = 0; i < size; ++i)
                parameters << type;
            // Size 2 takes "xy" and size 3 "xyz"; only size 4 has a "w". Its place at the front
            // has no effect, as each component becomes a separate entry.
            const QString components = size == 4 ? QStringLiteral("wxyz") : QStringLiteral("xyz").left(size);
            for (const QChar component : components) {
                // This tail is the same in the old and the new name. For double, size 3 and y it
                // is ".y(double3)", so the key is "mdl::double3(double,double,double).y(double3)"
                // and the value "mdl::double3.y(double3)".
                const QString accessor = QLatin1Char('.') + component + QLatin1Char('(') + vector + QLatin1Char(')');
                table.insert(QLatin1String("mdl::") + vector + QLatin1Char('(') + parameters.join(QLatin1Char(',')) +
                                 QLatin1Char(')') + accessor,
                             QLatin1String("mdl::") + vector + accessor);
            }
        }
    }
    return table;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202005MDLSDK20200000::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202005MDLSDK20200000",
    "Dyx::Core::QLMFormatUpdater202005MDLSDK20200000",
    "Upgrade function definition to comply with MDL SDK 2020.0.0 (Part 2)",
    "Upgrade function definition to comply with MDL SDK 2020.0.0 (Part 2)",
    "successfully migrated",
    "Xml",
    "Dyx::Core",
};

bool QLMFormatUpdater202005MDLSDK20200000::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                     Core::ProgressCB*) const
{
    const QHash<QString, QString> table = accessorRenames();
    return UpdaterDom::renameInstanceSignatures(document, [&](const QString& signature) -> std::optional<QString> {
        // The whole signature must match a key, spacing included; nullopt stands for no match. New
        // names are not keys themselves, so a renamed signature is not found again.
        const auto found = table.constFind(signature);
        return found == table.constEnd() ? std::nullopt : std::optional<QString>(found.value());
    });
}

} // namespace Zelk::QLMDataControl
