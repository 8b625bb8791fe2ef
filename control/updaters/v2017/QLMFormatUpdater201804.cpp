#include "control/updaters/v2017/QLMFormatUpdater201804.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <QHash>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

const QString Tree = QStringLiteral("tree");
const QString TreeList = QStringLiteral("treelist");
const QString Name = QStringLiteral("name");

// The first "tree" child of node, appended when there is none.
QDomElement treeOf(QDomNode node)
{
    QDomElement tree = node.firstChildElement(Tree);
    if (tree.isNull())
        tree = node.appendChild(node.ownerDocument().createElement(Tree)).toElement();
    return tree;
}

// Files the value below node under the path parts: inner parts are "treelist" nodes, shared
// by name (the first of the name below its tree); the last part is always a new leaf. A walk,
// not a recursion: names are outside input and may hold any number of parts. The lists made so
// far are kept by their path in `lists`, so an owner's options cost one look-up per part each
// instead of a scan over every list made before.
void insertOption(QDomNode node, const QStringList& parts, const QString& value, QHash<QString, QDomElement>& lists)
{
    QDomDocument document = node.ownerDocument();
    QString path;
    for (qsizetype i = 0;; ++i) {
        QDomElement tree = treeOf(node);
        const QString& part = parts[i];
        if (i == parts.size() - 1) {
            const bool isUrl = i == 0 && part == QLatin1String("BakingDependencyUrl");
            QDomElement leafElement =
                document.createElement(isUrl ? QStringLiteral("treeurl") : QStringLiteral("treestr"));
            leafElement.appendChild(leaf(document, Name, part));
            leafElement.appendChild(leaf(document, QStringLiteral("value"), value));
            tree.appendChild(leafElement);
            return;
        }
        // Parts hold no "/": the joined path names one list.
        path += i == 0 ? part : QLatin1Char('/') + part;
        QDomElement& list = lists[path];
        if (list.isNull()) {
            list = document.createElement(TreeList);
            list.appendChild(leaf(document, Name, part));
            tree.appendChild(list);
        }
        node = list;
    }
}

// Moves the options found below owner into one "tree" appended to it; true when owner had
// an "options" element, even an empty one.
bool convertOwner(QDomDocument& document, QDomElement owner)
{
    const QList<QDomElement> optionLists = elementsNamed(owner, QStringLiteral("options"));
    if (optionLists.isEmpty())
        return false;
    QDomDocumentFragment fragment = document.createDocumentFragment();
    QHash<QString, QDomElement> lists;
    for (const QDomElement& options : optionLists) {
        for (const QDomElement& option : elementsNamed(options, QStringLiteral("option")))
            insertOption(fragment, childValue(option, Name).split(QLatin1Char('/')),
                         childValue(option, QStringLiteral("value")), lists);
        // Deeper lists are read but stay where they are.
        if (options.parentNode() == owner)
            owner.removeChild(options);
    }
    if (fragment.hasChildNodes())
        owner.appendChild(fragment);
    return true;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater201804::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater201804",
    "Dyx::Core::QLMFormatUpdater201804",
    "Move some 'options' into a hierarchical structure 'tree'.",
    "Replace the 'options' member of 'resource', 'resourceScene', 'mdlgraph' and 'optionsByUrlMapEntry' by 'tree'",
    "The export options have been changed successfully",
    "Xml",
    "Dyx::Core",
};

bool QLMFormatUpdater201804::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                       Core::ProgressCB*) const
{
    // One walk for the four owner names, taken in turn as before: an owner that the options
    // of an earlier name held left the document with them (one of the same name is converted).
    bool changed = false;
    const QStringList owners{QStringLiteral("resource"), QStringLiteral("resourceScene"), QStringLiteral("mdlgraph"),
                             QStringLiteral("optionsByUrlMapEntry")};
    for (const QList<QDomElement>& found : elementsNamed(document, owners)) {
        QList<QDomElement> elements;
        for (const QDomElement& element : found)
            if (isInDocument(element))
                elements.append(element);
        for (const QDomElement& element : elements)
            changed |= convertOwner(document, element);
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
