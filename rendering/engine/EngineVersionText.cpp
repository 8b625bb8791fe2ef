#include "rendering/engine/EngineVersionText.h"

#include "platform/quelm_engine/include/quelm/QuelmEngineApi.h"

namespace Vornik {

QString engineVersionText(const EngineVersionFields& version)
{
    // One multi-argument call: a '%' in the name is never read as a placeholder.
    QString text = QStringLiteral("(%1) %2.%3.%4")
                       .arg(QString::fromUtf8(version.name), QString::number(version.major),
                            QString::number(version.minor), QString::number(version.patch));
    if (version.label && *version.label)
        text += QStringLiteral("-%1").arg(QString::fromUtf8(version.label));
    text += QStringLiteral(" commit 0x%1").arg(version.commit, 8, 16, QLatin1Char('0'));
    return text;
}

QString engineVersionText(const QuelmVersion_& record)
{
    return engineVersionText(
        EngineVersionFields{record.name, record.major, record.minor, record.patch, record.suffix, record.hexCode});
}

} // namespace Vornik
