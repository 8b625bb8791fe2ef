/*
 * Adds a "pixelratio" parameter to the "baseParameters" of graphs that do not list one yet. The
 * transform looks up the graphs under the package content, tests each with a name search and
 * appends a newly built parameter element where the search fails. Graphs without "baseParameters"
 * are passed over. The number of graphs extended goes into the notice and decides whether the
 * document counts as changed.
 */
#include "control/updaters/v2017/QLMFormatUpdater20179.h"

#include "core/messages/Msg.h"
#include "control/updaters/framework/UpdaterDom.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format20179Context = "Dyx::Core::QLMFormatUpdater20179";
const QString PixelRatio = QStringLiteral("pixelratio");

bool hasPixelRatio(const QDomElement& baseParameters)
{
    // Compares the "name" child of the direct "parameter" children only. Whatever value an
    // existing parameter has, finding the name is enough to keep it untouched.
    for (QDomElement parameter = baseParameters.firstChildElement(QStringLiteral("parameter")); !parameter.isNull();
         parameter = parameter.nextSiblingElement(QStringLiteral("parameter")))
        if (PackageDom::valueAttribute(parameter.firstChildElement(QStringLiteral("name"))) == PixelRatio)
            return true;
    return false;
}

} // namespace

QString QLMFormatUpdater20179::name() const
{
    return QCoreApplication::translate(format20179Context,
                                       "Set 'pixelratio' property to absolute 'Stretch' on all graphs.");
}

QString QLMFormatUpdater20179::description() const
{
    return name();
}

bool QLMFormatUpdater20179::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                      Core::ProgressCB*) const
{
    const PackageDom dom(&document);
    int count = 0;
    for (const QDomElement& graph : PackageDom::findElements(dom.contentElement(), QStringLiteral("graph"), true)) {
        QDomElement baseParameters = graph.firstChildElement(QStringLiteral("baseParameters"));
        // This test also makes the step repeatable: a graph extended once has the name and is
        // skipped the next time.
        if (baseParameters.isNull() || hasPixelRatio(baseParameters))
            continue;
        // Absolute (relativeTo 0) with the value 0, Stretch.
        QDomElement parameter = document.createElement(QStringLiteral("parameter"));
        parameter.appendChild(UpdaterDom::leaf(document, QStringLiteral("name"), PixelRatio));
        parameter.appendChild(UpdaterDom::leaf(document, QStringLiteral("relativeTo"), QStringLiteral("0")));
        // The value sits two levels down, in "constantValueInt32" inside "paramValue", and is
        // written with "v" on the element itself.
        QDomElement paramValue = document.createElement(QStringLiteral("paramValue"));
        paramValue.appendChild(UpdaterDom::leaf(document, QStringLiteral("constantValueInt32"), QStringLiteral("0")));
        parameter.appendChild(paramValue);
        baseParameters.appendChild(parameter);
        ++count;
    }
    if (count > 0 && message)
        message->addChild(QStringLiteral("%1 graphs have been modified").arg(count), Core::Msg::Notice);
    return count > 0;
}

} // namespace Zelk::QLMDataControl
