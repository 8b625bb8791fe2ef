#include "control/updaters/v1/QLMFormatUpdater17134fixpkgurls.h"

#include "core/messages/Msg.h"
#include "core/progress/ProgressCB.h"
#include "core/xml/XmlElementPath.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format17134fixpkgurlsContext = "Dyx::Core::QLMFormatUpdater17134fixpkgurls";

} // namespace

QString QLMFormatUpdater17134fixpkgurls::name() const
{
    return QCoreApplication::translate(format17134fixpkgurlsContext, "Fix data urls");
}

QString QLMFormatUpdater17134fixpkgurls::description() const
{
    return QCoreApplication::translate(format17134fixpkgurlsContext, "Remove the hostname in internal Url");
}

bool QLMFormatUpdater17134fixpkgurls::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                                Core::ProgressCB* progress) const
{
    QList<QDomElement> elements;
    Core::findElements(document, Core::XmlElementPath("/*"), elements);
    int count = 0;
    for (QDomElement& element : elements) {
        const QString value = element.attribute(QStringLiteral("v"));
        if (!value.startsWith(QLatin1String("pkg://")) || value.startsWith(QLatin1String("pkg:///")))
            continue;
        const QString fixed = QLatin1String("pkg:///") + value.mid(6);
        element.setAttribute(QStringLiteral("v"), fixed);
        if (message)
            message->addChild(QCoreApplication::translate(format17134fixpkgurlsContext, "%1 updated").arg(fixed));
        ++count;
    }
    if (progress)
        progress->setProgress(0.75f);
    if (count != 0 && message)
        message->addChild(QCoreApplication::translate(format17134fixpkgurlsContext, "%1 urls updated").arg(count));
    return count != 0;
}

} // namespace Zelk::QLMDataControl
