/*
 * Goes through the elements of four owner kinds and renames the metadata child of each in place,
 * reporting a change as soon as one owner exists.
 */
#include "control/updaters/v2019/QLMFormatUpdater202101.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

const FormatUpdaterTexts QLMFormatUpdater202101::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202101",
    "Dyx::Core::QLMFormatUpdater202101",
    "Rename metadata `tree` to `metadata`.",
    "Change the tag name from `tree` to `metadata` for metadata on `package`, `graph`, `paraminput` and "
    "`graphoutput`",
    "The export options have been changed successfully",
};

bool QLMFormatUpdater202101::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    bool changed = false;
    const QStringList owners{QStringLiteral("package"), QStringLiteral("graph"), QStringLiteral("paraminput"),
                             QStringLiteral("graphoutput")};
    for (const QList<QDomElement>& elements : UpdaterDom::elementsNamed(document, owners)) {
        for (const QDomElement& element : elements) {
            // Any owner counts, with or without metadata.
            changed = true;
            // Looks at direct children only, so a "tree" nested deeper in the owner is not picked
            // up through it.
            QDomElement tree = element.firstChildElement(QStringLiteral("tree"));
            // An owner without such a child is left alone. Renaming through the handle changes the
            // node in the document and keeps its attributes and children, so nothing has to be
            // copied.
            if (!tree.isNull())
                tree.setTagName(QStringLiteral("metadata"));
        }
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
