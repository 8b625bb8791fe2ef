/*
 * Collects the aliases used by a list of URLs into a single message, or returns null when there
 * are none.
 */
#include "control/errors/AliasHint.h"

#include "core/urls/Url.h"

namespace Zelk::QLMDataControl::Errors {

QSharedPointer<Core::Msg> createCheckAliasesMessage(const QStringList& urls, Core::Msg::Type type)
{
    QStringList aliases;
    for (const QString& url : urls) {
        // Upper-casing comes before the duplicate test, so drive letters differing only in case
        // give one entry.
        const QString alias = Core::Url::getAlias(Core::Url::upperCaseDriveLetter(url));
        if (!alias.isEmpty() && !aliases.contains(alias))
            aliases.append(alias);
    }
    if (aliases.isEmpty())
        return nullptr;
    return QSharedPointer<Core::Msg>::create(
        QStringLiteral("Check the Aliases are defined in your project: ") + aliases.join(QStringLiteral(", ")), type);
}

} // namespace Zelk::QLMDataControl::Errors
