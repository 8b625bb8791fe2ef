/*
 * Renames "resource" elements whose "type" reads "scene" to "resourceScene", anywhere in the
 * document. It works in two passes, first collecting the matches and then renaming them, and
 * reports a change when at least one was found.
 */
#include "control/updaters/v2017/QLMFormatUpdater201802.h"

#include "core/messages/Msg.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format201802Context = "Dyx::Core::QLMFormatUpdater201802";

} // namespace

QString QLMFormatUpdater201802::name() const
{
    return QCoreApplication::translate(format201802Context, "Transform scene resources into resourceScene objects");
}

QString QLMFormatUpdater201802::description() const
{
    return QCoreApplication::translate(format201802Context,
                                       "Resources of type \"scene\" are now stored in resourceScene elements");
}

bool QLMFormatUpdater201802::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                       Core::ProgressCB*) const
{
    // The list is taken before any renaming, so renamed elements stay in it.
    const QDomNodeList resources = document.elementsByTagName(QStringLiteral("resource"));
    // Qt documents QDomNodeList as live, following changes of the document, so the renaming runs
    // over this separate list of handles.
    QList<QDomElement> scenes;
    for (int i = 0; i < resources.size(); ++i) {
        const QDomElement resource = resources.at(i).toElement();
        if (PackageDom::valueAttribute(resource.firstChildElement(QStringLiteral("type"))) == QLatin1String("scene"))
            scenes.append(resource);
    }
    // Changing the tag name keeps the element in its place with its attributes and children, so
    // nothing has to be copied.
    for (QDomElement& scene : scenes)
        scene.setTagName(QStringLiteral("resourceScene"));
    if (!scenes.isEmpty() && message)
        message->addChild(QStringLiteral("%1 scene resources have been modified").arg(scenes.size()),
                          Core::Msg::Notice);
    return !scenes.isEmpty();
}

} // namespace Zelk::QLMDataControl
