/*
 * Replaces the number codes in the "type" elements of a package's resources with words. The
 * elements are collected first, then each value is passed through typeWord, whose null result
 * means that it stays. Words are not codes themselves, so running this again changes nothing.
 */
#include "control/updaters/v1/QLMFormatUpdater17091ChangeResourcesType.h"

#include "core/messages/Msg.h"
#include "core/progress/ProgressCB.h"
#include "core/xml/XmlElementPath.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format17091ChangeResourcesTypeContext = "Dyx::Core::QLMFormatUpdater17091ChangeResourcesType";

// The word of an old type code; null for a value that stays ("1" among them).
QString typeWord(const QString& code)
{
    // Empty but not null: the caller tests isNull, so code "0" is rewritten to an empty value.
    // Returning a default QString here would leave the "0" in place.
    if (code == QLatin1String("0"))
        return QLatin1String("");
    if (code == QLatin1String("2"))
        return QStringLiteral("svg");
    if (code == QLatin1String("3"))
        return QStringLiteral("bitmap");
    if (code == QLatin1String("4"))
        return QStringLiteral("scene");
    // Reached by "1", by unknown codes and by values that are words already.
    return {};
}

} // namespace

QString QLMFormatUpdater17091ChangeResourcesType::name() const
{
    return QCoreApplication::translate(format17091ChangeResourcesTypeContext, "Change resources type");
}

QString QLMFormatUpdater17091ChangeResourcesType::description() const
{
    return QCoreApplication::translate(format17091ChangeResourcesTypeContext,
                                       "Use a string to serialize a resource type");
}

bool QLMFormatUpdater17091ChangeResourcesType::transform(QDomDocument& document,
                                                         const QSharedPointer<Core::Msg>& message,
                                                         Core::ProgressCB* progress) const
{
    QList<QDomElement> types;
    Core::findElements(document, Core::XmlElementPath("/package/content/*/resource/type"), types);
    int count = 0;
    for (QDomElement& type : types) {
        // An element without the attribute is passed over, so none is added to it.
        if (!type.hasAttribute(QStringLiteral("v")))
            continue;
        const QString word = typeWord(type.attribute(QStringLiteral("v")));
        if (word.isNull())
            continue;
        type.setAttribute(QStringLiteral("v"), word);
        ++count;
    }
    if (progress)
        progress->setProgress(0.75f);
    // The summary is added only when something changed, and the count also decides the result.
    if (count != 0 && message)
        message->addChild(
            QCoreApplication::translate(format17091ChangeResourcesTypeContext, "%1 resources updated").arg(count));
    return count != 0;
}

} // namespace Zelk::QLMDataControl
